// The meetings view over the real meetings store and an in-memory shell: whichever road makes the
// speech model ready, "Gravar reunião" can be used at once, without leaving the view.
import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { StoredDocument } from '../../../shared/api';
import { createMeetingsStore } from '../../stores/meetings-store';
import { FakeShell } from '../../test-support/meetings-shell-fake';
import { makeTestStores, renderWithStores } from '../../test-support/store-spies';
import { MeetingsView } from './MeetingsView';

afterEach(cleanup);

const DOWNLOADING = { state: 'downloading', bytesDone: 100, bytesTotal: 890, error: null } as const;
const settle = (check: () => void) => vi.waitFor(check, { timeout: 3000, interval: 5 });
const recordButton = () => screen.getByRole('button', { name: /Gravar reunião/ }) as HTMLButtonElement;

function absentModelShell(): FakeShell {
  const shell = new FakeShell();
  shell.model = { state: 'absent', bytesDone: 0, bytesTotal: 890, error: null };
  shell.engineAvailable = false;
  return shell;
}

function mount(shell: FakeShell) {
  const meetings = createMeetingsStore({
    desktop: true,
    shell,
    api: {
      generateMeetingMinutes: async () => ({ minutesMarkdown: '# Ata' }),
      exportMeetingMinutes: async () => ({ base64: '', mime: 'application/pdf' }),
      listCases: async () => [],
    },
    upload: { upload: async () => ({ id: 'doc-1' }) as StoredDocument },
    expire: () => undefined,
  });
  renderWithStores(<MeetingsView />, { ...makeTestStores(), meetings });
}

async function shownUnavailable(shell: FakeShell) {
  mount(shell);
  await settle(() => expect(screen.getByText(/não está provisionado/)).toBeTruthy());
  expect(recordButton().disabled).toBe(true);
}

describe('MeetingsView once the speech model is ready', () => {
  it.each<[string, (shell: FakeShell) => Promise<void>]>([
    [
      "by the onboarding's provisioning, while the view is open",
      async (shell) => {
        await shownUnavailable(shell);
        // The workspace asks the shell itself, not through the store.
        await act(async () => void (await shell.invoke('meetings_model_provision')));
        act(() => shell.emit('meetings://model-progress', DOWNLOADING));
        act(() => shell.finishModel());
      },
    ],
    [
      "by the view's own download",
      async (shell) => {
        await shownUnavailable(shell);
        await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Baixar modelo agora' })));
        await settle(() => expect(screen.getByText(/Baixando o modelo local/)).toBeTruthy());
        act(() => shell.finishModel());
      },
    ],
    [
      "by the view's own download, which finds the files already complete and answers at once",
      async (shell) => {
        await shownUnavailable(shell);
        // Verified on disk meanwhile, and the shell says nothing more than its answer.
        shell.model = { state: 'ready', bytesDone: 890, bytesTotal: 890, error: null };
        shell.engineAvailable = true;
        await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Baixar modelo agora' })));
      },
    ],
    [
      "by an event that comes while the view's status read is on its way",
      async (shell) => {
        shell.holdAnswer('meetings_status');
        mount(shell);
        await settle(() => expect(shell.count('meetings_status')).toBe(1));
        act(() => shell.finishModel());
        act(() => shell.release('meetings_status'));
      },
    ],
    [
      "by an event after the view's status read",
      async (shell) => {
        await shownUnavailable(shell);
        act(() => shell.finishModel());
      },
    ],
  ])('%s enables recording', async (_road, becomeReady) => {
    const shell = absentModelShell();
    await becomeReady(shell);
    // Every read answered and drawn: before its first status the button is enabled anyway.
    await settle(() => expect(shell.running).toBe(0));
    await act(async () => undefined);
    expect(recordButton().disabled).toBe(false);
    expect(screen.queryByText(/não está provisionado/)).toBeNull();
  });
});
