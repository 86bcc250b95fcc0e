// What the meetings benchmarks share: the lines they speak or seed, the workspace opened on its
// "Reuniões" view against a stand-in, and a recording started from the live panel.
import { KEYS } from '../../tests/e2e/lib/webdriver.mjs';
import { useStandIn } from '../../tests/e2e/lib/workspace.mjs';

export const LINES = [
  'Bom dia, doutora. Vamos revisar a petição inicial e os prazos do processo trabalhista.',
  'O cliente enviou os comprovantes ontem; faltam os extratos de março e abril.',
  'A audiência de conciliação ficou marcada para sexta-feira às catorze horas.',
  'Precisamos confirmar se a intimação foi publicada no diário oficial desta semana.',
  'Vou revisar a minuta do acordo e devolvo com os comentários até amanhã.',
  'A outra parte propôs o pagamento em dez parcelas, com entrada de vinte por cento.',
];

export const until = (session, probe, what, timeoutMs = 30_000) => session.waitFor(probe, { timeoutMs, what });

// The pages pointed at the stand-in, the workspace loaded anew and its "Reuniões" view chosen.
export async function openMeetingsView(session, standIn) {
  await useStandIn(session, standIn);
  await session.execute('window.__leaving = true; location.replace("index.html")');
  await until(session, 'return !window.__leaving && document.readyState === "complete" && [...document.querySelectorAll("aside nav button")].some((b) => b.textContent.trim() === "Reuniões")', 'the workspace');
  await session.execute('[...document.querySelectorAll("aside nav button")].find((b) => b.textContent.trim() === "Reuniões").click()');
}

// The live panel opened by its shortcut and its "Iniciar captura" pressed; `clicked` (if given)
// runs right after the press. Answers what `clicked` answered, once the panel shows the
// recording's transcript.
export async function startFromLivePanel(session, clicked = async () => undefined) {
  await session.pressKeys(KEYS.Control, KEYS.Alt, KEYS.Space);
  await until(session, 'return [...document.querySelectorAll(\'div[role="dialog"] button\')].some((b) => b.textContent.trim() === "Iniciar captura" && !b.disabled)', 'the live panel');
  await session.execute('[...document.querySelectorAll(\'div[role="dialog"] button\')].find((b) => b.textContent.trim() === "Iniciar captura").click()');
  const answer = await clicked();
  await until(session, 'return !!document.querySelector(\'div[role="dialog"] [aria-label="Transcrição ao vivo"]\')', 'the recording in the panel');
  return answer;
}
