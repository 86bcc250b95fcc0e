// A meeting from start to removal in the real workspace, signed in with the development identity
// against the stand-in service: started from the live panel (Control+Alt+Space) with a voice on
// each side, followed live, stopped into minutes written once, then in "Reuniões": a speaker
// renamed, the minutes edited into a new version, the case linked, exports, the minutes filed into
// the case, playback with a seek, and the removal of the meeting and its audio.
// Needs a sound server (scripts/test-env --pulse) and the development engine's scripted text.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe } from 'node:test';

import { spawnStandIn } from '../service/harness.mjs';
import { minutesExport } from '../service/minutes-document.mjs';
import { COMPLETED_PROFILE, PILOT_CASE, reloadWorkspacePage, testWithShot, useStandIn } from './lib/workspace.mjs';
import { appDataDir, eventually, invoke, startApp } from './lib/app.mjs';
import { click, elementId, find, present, texts } from './lib/page-query.mjs';
import { KEYS } from './lib/webdriver.mjs';

const run = promisify(execFile);
const TITLE = 'Reunião com o cliente';
const PANEL = 'div[role="dialog"][aria-label="Assistente Ilvara"]';
const DELETE_QUESTION =
  'Apagar a reunião, o áudio local e a ata? A ingestão anterior permanece nos documentos do caso até ser apagada lá.';
// What the development engine says, one phrase per transcribed window.
const PHRASES = [
  'confirmando os pontos da conversa',
  'o prazo combinado é a próxima semana',
  'vou revisar o documento e retorno',
  'ficou definido o valor de entrada',
  'preciso dos comprovantes atualizados',
];


async function ok(session, command, args) {
  const answer = await invoke(session, command, args);
  assert.equal(answer.ok, true, `${command} failed: ${JSON.stringify(answer)}`);
  return answer.value;
}

const minutesPosts = async (standIn) => (await standIn.requests()).filter((r) => r.method === 'POST' && r.path === '/meetings/minutes');

const devIdentityBinary = process.env.NORVALESK_DEV_IDENTITY_BIN;

describe('a meeting in the workspace', { skip: !devIdentityBinary && 'no norvalesk_dev_identity in this build' }, () => {
  const runFolder = process.env.NORVALESK_TEST_RUN;
  const voices = {
    mic: { file: path.join(runFolder ?? '', 'voz-eu.wav'), text: 'Bom dia. Vamos revisar a petição inicial e os prazos do processo desta semana.' },
    system: { file: path.join(runFolder ?? '', 'voz-remoto.wav'), text: 'Perfeito. O cliente enviou os documentos ontem e a audiência ficou para sexta.' },
  };
  let app;
  let session;
  let standIn;
  let meeting;
  let detail;

  before(async () => {
    for (const voice of Object.values(voices)) await run('espeak-ng', ['-v', 'pt-br', '-w', voice.file, voice.text]);
    standIn = await spawnStandIn();
    await standIn.patchState({ profile: COMPLETED_PROFILE });
    app = await startApp({ binary: devIdentityBinary, env: { NORVALESK_MEETINGS_DEV_ENGINE: '1' } });
    session = app.session;
    await useStandIn(session, standIn);
    await reloadWorkspacePage(session);
    await present(session, 'aside button', 'Nova conversa', { timeoutMs: 20_000 });
    // Every meetings event the page receives, to compare the panel's lines with.
    const listening = await session.executeAsync(
      `const done = arguments[0];
       window.__meetingEvents = [];
       Promise.all(['meetings://utterance', 'meetings://state'].map((name) => window.__NORVALESK__.listen(name, (event) => {
         window.__meetingEvents.push({ event: event.event, payload: event.payload });
       }))).then(() => done(true), (error) => done(String(error)));`,
    );
    assert.equal(listening, true);
    await standIn.clearRequests();
  });
  after(async () => {
    await app?.close();
    await standIn?.stop();
  });

  const step = testWithShot(() => session);

  const utterances = async () =>
    (await session.execute('return window.__meetingEvents')).filter((e) => e.event === 'meetings://utterance').map((e) => e.payload);
  const panelLines = () => texts(session, `${PANEL} [aria-label="Transcrição ao vivo"] p`);

  step('Control+Alt+Space opens the live panel, which records and shows each closed utterance live', async () => {
    await session.pressKeys(KEYS.Control, KEYS.Alt, KEYS.Space);
    await present(session, PANEL);
    const title = await present(session, `${PANEL} input`, 'Título da reunião');
    await session.sendKeysToElement(title, TITLE);
    await click(session, `${PANEL} button`, 'Iniciar captura');
    await present(session, `${PANEL} [aria-label="Tempo de gravação"]`);
    assert.deepEqual(await panelLines(), ['Ouvindo… a transcrição aparece aqui.']);
    const [active] = (await ok(session, 'meetings_list', {})).filter((m) => m.status === 'recording');
    assert.equal(active?.title, TITLE);
    meeting = active;

    await run('paplay', ['-d', 'micfeed', voices.mic.file]);
    // The tracker closes an utterance after 1.5 s of quiet.
    await eventually(async () => (await utterances()).length >= 1, { timeoutMs: 15_000, what: 'the microphone utterance' });
    await run('paplay', [voices.system.file]);
    await eventually(async () => (await utterances()).length >= 2, { timeoutMs: 15_000, what: 'the system-audio utterance' });

    const spoken = await utterances();
    assert.deepEqual(spoken.map((u) => [u.meetingId, u.speakerKey]), [[meeting.id, 'eu'], [meeting.id, 'remoto']]);
    for (const { text } of spoken) {
      const rest = PHRASES.reduce((left, phrase) => left.replaceAll(phrase, ''), text);
      assert.ok(text.length > 0 && rest.trim() === '', `the engine's phrases only: ${text}`);
    }
    // While still recording, the panel shows both lines, stamped and attributed, in order.
    const clock = (ms) => `${String(Math.floor(ms / 60000)).padStart(2, '0')}:${String(Math.floor(ms / 1000) % 60).padStart(2, '0')}`;
    const names = { eu: 'Eu (microfone)', remoto: 'Remoto (sistema)' };
    const expected = spoken.map((u) => `[${clock(u.tStartMs)}] ${names[u.speakerKey]}: ${u.text}`);
    const lines = await eventually(async () => {
      const shown = (await panelLines()).filter((line) => line.startsWith('['));
      return shown.length === 2 && shown;
    }, { what: 'two final lines in the panel' });
    assert.deepEqual(lines, expected);
    assert.equal((await ok(session, 'meetings_status', {})).activeId, meeting.id);
  });

  step('"Encerrar e gerar ata" stops the recording and the minutes are written exactly once', async () => {
    assert.ok(meeting, 'no recording');
    await click(session, `${PANEL} button`, 'Encerrar e gerar ata');
    await present(session, `${PANEL} p`, 'Ata pronta', { timeoutMs: 20_000 });
    assert.deepEqual(await texts(session, `${PANEL} p.truncate`), [TITLE]);
    detail = await ok(session, 'meetings_get', { meetingId: meeting.id });
    assert.equal(detail.segments.length, 2);
    assert.equal(detail.minutes?.version, 1);
    assert.equal(detail.minutes.edited, false);
    const expectedMinutes = `# ${TITLE}\n\n- **Eu (microfone):** ${detail.segments[0].text}\n- **Remoto (sistema):** ${detail.segments[1].text}\n`;
    assert.equal(detail.minutes.markdown, expectedMinutes);
    // The state event and the stop's answer both lead to the minutes; a late second run would
    // show up once the state event has been handled.
    await eventually(async () => (await session.execute('return window.__meetingEvents')).some((e) => e.event === 'meetings://state'), {
      what: 'the processing state event',
    });
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const posts = await minutesPosts(standIn);
    assert.equal(posts.length, 1, JSON.stringify(posts.map((p) => p.body)));
    assert.deepEqual(posts[0].body.segments.map((s) => [s.speaker, s.text, s.startMs, s.endMs]),
      detail.segments.map((s, i) => [i === 0 ? 'Eu (microfone)' : 'Remoto (sistema)', s.text, s.tStartMs, s.tEndMs]));
    assert.equal(posts[0].body.meetingId, meeting.id);

    await click(session, `${PANEL} button`, 'Ver em Reuniões');
    await eventually(async () => (await find(session, PANEL)) === null, { what: 'the panel closed' });
    await eventually(async () => (await texts(session, 'main ul[aria-label="Reuniões gravadas"] button[aria-current="true"] span'))[0] === TITLE, {
      what: 'the meeting selected in "Reuniões"',
    });
    await present(session, 'main section[aria-label="Ata"] h3', 'Ata · v1');
    assert.equal(await session.execute('return document.querySelector(\'main textarea[aria-label="Texto da ata"]\').value'), expectedMinutes);
  });

  step('a renamed speaker is shown in the transcript and stored', async () => {
    assert.ok(detail, 'no meeting detail');
    const input = await present(session, 'main section[aria-label="Falantes"] input', 'Novo nome de Eu (microfone)');
    await session.sendKeysToElement(input, 'Dra. Ana Souza');
    const renameButton = await session.execute(
      `return [...document.querySelectorAll('main section[aria-label="Falantes"] li')].find((li) => li.querySelector('input[aria-label="Novo nome de Eu (microfone)"]'))?.querySelector('button') ?? null`,
    );
    await session.clickElement(elementId(renameButton));
    await present(session, 'main section[aria-label="Falantes"] input', 'Novo nome de Dra. Ana Souza');
    const transcript = await texts(session, 'main section[aria-label="Transcrição"] p');
    // The stamp is a button right before the speaker's name.
    assert.match(transcript[0], /^\d\d:\d\dDra\. Ana Souza: /);
    assert.match(transcript[1], /^\d\d:\d\dRemoto \(sistema\): /);
    assert.deepEqual((await ok(session, 'meetings_get', { meetingId: meeting.id })).speakers, { eu: 'Dra. Ana Souza' });
  });

  step('edited minutes are saved as a new, edited version', async () => {
    const editor = await present(session, 'main textarea', 'Texto da ata');
    await session.sendKeysToElement(editor, `${KEYS.Enter}Próximo passo: protocolar a contestação.`);
    await click(session, 'main section[aria-label="Ata"] button', 'Salvar edição da ata');
    await present(session, 'main section[aria-label="Ata"] h3', 'Ata · v2 (editada)');
    const stored = (await ok(session, 'meetings_get', { meetingId: meeting.id })).minutes;
    assert.deepEqual([stored.version, stored.edited], [2, true]);
    assert.equal(stored.markdown, `${detail.minutes.markdown}\nPróximo passo: protocolar a contestação.`);
    assert.equal(await find(session, 'main button', 'Salvar edição da ata'), null, 'nothing left to save');
    detail = await ok(session, 'meetings_get', { meetingId: meeting.id });
  });

  step('"Associar" links the meeting to the chosen case', async () => {
    const option = await present(session, 'main select[aria-label="Caso da reunião"] option', 'Caso piloto');
    await session.clickElement(option);
    await eventually(() => session.execute('return document.querySelector(\'main select[aria-label="Caso da reunião"]\').value === arguments[0]', PILOT_CASE), {
      what: 'the pilot case chosen',
    });
    await click(session, 'main section[aria-label="Caso"] button', 'Associar');
    await present(session, 'main section[aria-label="Caso"] button', 'Ingerir na memória do caso');
    assert.equal((await ok(session, 'meetings_get', { meetingId: meeting.id })).meeting.caseId, PILOT_CASE);
  });

  step('the exports hand the edited minutes to the page\'s download', async () => {
    // What the page hands over; the files the shell saves from it are checked with the transcript's.
    await session.execute(`
      const blobs = new Map();
      const create = URL.createObjectURL;
      URL.createObjectURL = (blob) => { const address = create(blob); blobs.set(address, blob); return address; };
      window.__downloads = [];
      document.addEventListener('click', (event) => {
        const link = event.target.closest?.('a[download]');
        if (!link) return;
        const entry = { name: link.download, href: link.href };
        window.__downloads.push(entry);
        const blob = blobs.get(link.href);
        entry.type = blob?.type ?? null;
        if (blob) blob.arrayBuffer().then((buffer) => {
          entry.base64 = btoa(Array.from(new Uint8Array(buffer), (byte) => String.fromCharCode(byte)).join(''));
          entry.text = new TextDecoder().decode(buffer);
        });
        else entry.text = null;
      }, true);
      window.__marker = 'same page';`);
    const downloads = () => session.execute('return window.__downloads.filter((d) => d.text !== undefined)');
    const markdown = detail.minutes.markdown;
    await standIn.clearRequests();
    await click(session, 'main section[aria-label="Ata"] button', 'Exportar Markdown');
    await eventually(async () => (await downloads()).length === 1, { what: 'the Markdown handed over' });
    await click(session, 'main section[aria-label="Ata"] button', 'Exportar DOCX');
    await eventually(async () => (await downloads()).length === 2, { what: 'the DOCX handed over' });
    const [md, docx] = await downloads();
    assert.deepEqual([md.name, md.type, md.text], [`ata-${TITLE}.md`, 'text/plain;charset=utf-8', markdown]);
    assert.match(md.href, /^blob:/);
    // The document the service wrote, byte for byte.
    assert.deepEqual([docx.name, docx.type, docx.base64],
      [`ata-${TITLE}.docx`, 'application/vnd.openxmlformats-officedocument.wordprocessingml.document', minutesExport(markdown, 'docx').bytes.toString('base64')]);
    const exports = (await standIn.requests()).filter((r) => r.method === 'POST' && r.path === '/meetings/export');
    assert.deepEqual(exports.map((r) => r.body), [{ markdown, filename: `ata-${TITLE}`, format: 'docx' }]);
    assert.equal(await session.execute('return window.__marker'), 'same page', 'the page stayed');
  });

  step('"Ingerir na memória do caso" uploads the minutes as a Markdown file of the case', async () => {
    await standIn.clearRequests();
    await click(session, 'main section[aria-label="Caso"] button', 'Ingerir na memória do caso');
    await present(session, 'main section[aria-label="Caso"] span', 'ata na memória do caso ✓', { timeoutMs: 15_000 });
    const seen = await standIn.requests();
    const credential = seen.find((r) => r.method === 'POST' && r.path === `/cases/${PILOT_CASE}/documents/upload-credential`);
    assert.ok(credential, JSON.stringify(seen.map((r) => `${r.method} ${r.path}`)));
    assert.equal(credential.body.filename, `ata-reuniao-${meeting.startedAt.slice(0, 10)}.md`);
    assert.equal(credential.body.content_type, 'text/markdown');
    const put = seen.filter((r) => r.method === 'PUT' && r.path.startsWith('/storage/'));
    assert.equal(put.length, 1);
    assert.equal(put[0].bodyText, detail.minutes.markdown);
    const confirm = seen.find((r) => r.method === 'POST' && r.path.endsWith('/confirm'));
    const documentId = confirm.path.split('/').at(-2);
    assert.equal((await ok(session, 'meetings_get', { meetingId: meeting.id })).meeting.ingestedDocumentId, documentId);
  });

  step('a time stamp of the transcript plays the recording from there', async () => {
    const src = await eventually(() => session.execute('return document.querySelector(\'main audio[aria-label="Áudio da reunião"]\')?.src ?? null'), {
      what: 'the player',
    });
    assert.match(src, /^http:\/\/127\.0\.0\.1:\d+\//);
    const second = detail.segments[1];
    const stamps = await session.execute('return [...document.querySelectorAll(\'main section[aria-label="Transcrição"] p > button\')]');
    assert.equal(stamps.length, 2);
    // The page notes the player's events as they happen: on a loaded machine a poll from here
    // can come seconds late, after the short recording has already ended.
    await session.execute(`const a = document.querySelector('main audio');
      window.__playback = { playing: [], times: [], errors: [] };
      a.addEventListener('playing', () => window.__playback.playing.push(a.currentTime));
      a.addEventListener('timeupdate', () => { if (!a.paused) window.__playback.times.push(a.currentTime); });
      a.addEventListener('error', () => window.__playback.errors.push(a.error && a.error.code));`);
    await session.clickElement(elementId(stamps[1]));
    const start = second.tStartMs / 1000;
    const playback = () => session.execute('return window.__playback');
    const started = await eventually(async () => {
      const seen = await playback();
      return seen.playing.length > 0 && seen;
    }, { what: `playback from ${second.tStartMs} ms`, timeoutMs: 30_000 });
    assert.ok(started.playing[0] >= start - 0.05 && started.playing[0] < start + 1, JSON.stringify(started));
    const moved = await eventually(async () => {
      const seen = await playback();
      return seen.times.some((t) => t > started.playing[0] + 0.3) && seen;
    }, { what: 'the playback to move on', timeoutMs: 30_000 });
    assert.deepEqual(moved.errors, []);
    await session.execute('document.querySelector(\'main audio\').pause()');
  });

  step('"Baixar transcrição" saves the transcript in the download folder, never over an earlier file', async () => {
    // No user-dirs.dirs in the private HOME: the shell falls back to ~/Downloads.
    const folder = path.join(process.env.HOME, 'Downloads');
    const saved = (name) => path.join(folder, name);
    const listed = () => (existsSync(folder) ? readdirSync(folder) : []);
    const name = `transcricao-${TITLE}`;
    const readWhenComplete = (file, what) =>
      eventually(() => existsSync(file) && readFileSync(file, 'utf8').endsWith(detail.segments.at(-1).text) && readFileSync(file, 'utf8'), {
        what,
      });
    await click(session, 'main section[aria-label="Transcrição"] button', 'Baixar transcrição');
    const first = await readWhenComplete(saved(`${name}.txt`), 'the transcript saved');
    const lines = first.split('\n');
    assert.equal(lines[0], `Transcrição — ${TITLE}`);
    assert.match(lines.find((line) => line.includes(detail.segments[0].text)), /^\[\d\d:\d\d\] Dra\. Ana Souza: /);
    assert.match(lines.find((line) => line.includes(detail.segments[1].text)), /^\[\d\d:\d\d\] Remoto \(sistema\): /);
    await click(session, 'main section[aria-label="Transcrição"] button', 'Baixar transcrição');
    assert.equal(await readWhenComplete(saved(`${name} (1).txt`), 'the second transcript saved'), first);
    assert.equal(readFileSync(saved(`${name}.txt`), 'utf8'), first, 'the first file kept');
    // The exports of the minutes were saved the same way.
    assert.equal(readFileSync(saved(`ata-${TITLE}.md`), 'utf8'), detail.minutes.markdown);
    assert.deepEqual(listed().sort(), [`${name} (1).txt`, `${name}.txt`, `ata-${TITLE}.docx`, `ata-${TITLE}.md`].sort());
    assert.equal(await session.execute('return window.__marker'), 'same page', 'the page stayed');
  });

  step('"Apagar reunião", confirmed, removes the meeting and its audio file', async () => {
    const file = path.join(appDataDir(), 'meetings', 'audio', `${meeting.id}.wav`);
    assert.equal(detail.meeting.audioPath, file);
    assert.ok(existsSync(file), 'the recording is on disk');
    const remove = await present(session, 'main section[aria-label="Caso"] button', 'Apagar reunião');
    // As the lawyer would: the detail scrolled to its end, where its last row must clear the
    // floating assistant button.
    await session.execute(
      `let pane = document.querySelector('main button[aria-label="Apagar reunião"]').parentElement;
       while (pane && getComputedStyle(pane).overflowY !== 'auto') pane = pane.parentElement;
       pane.scrollTop = pane.scrollHeight;`,
    );
    await session.clickElement(remove);
    assert.equal(await eventually(() => session.alertText().catch(() => null), { what: 'the confirmation' }), DELETE_QUESTION);
    await session.acceptAlert();
    await present(session, 'main p', 'Nenhuma reunião gravada ainda.');
    await present(session, 'main h2', 'Selecione uma reunião');
    assert.deepEqual(await ok(session, 'meetings_list', {}), []);
    assert.equal(existsSync(file), false, 'the WAV file is gone');
  });
});
