// The main workspace's central store: route, conversations, files and the frame's flags.
// It is the chat socket's one handler set and the only caller of its operations.
import { createStore } from 'zustand/vanilla';
import { handleSessionExpiry } from '../../shared/errors';
import { createChatSlice } from './chat-slice';
import type { WorkspaceStore } from './context';
import { createDesktopSessionsSlice } from './desktop-sessions-slice';
import { createFilesSlice } from './files-slice';
import type { SliceContext, WorkspaceStoreDeps } from './slice-context';
import { initialWorkspaceFields } from './workspace-fields';
import type { WorkspaceState } from './workspace-types';

export type { WorkspaceStoreDeps } from './slice-context';

export function createWorkspaceStore(deps: WorkspaceStoreDeps): WorkspaceStore {
  return createStore<WorkspaceState>()((set, get) => {
    const context: SliceContext = {
      set,
      get,
      deps,
      now: deps.now ?? Date.now,
      log: deps.log ?? ((message, error) => console.error(message, error)),
      expireOn: (error) => handleSessionExpiry(error, deps.expire),
    };
    const files = createFilesSlice(context);
    const { applyDocumentNotice: _notice, reconcileAttachments: _reconcile, ...fileActions } = files;
    return {
      ...initialWorkspaceFields(),
      ...createChatSlice(context, files),
      ...fileActions,
      ...createDesktopSessionsSlice(context),

      navigate: (route) => set({ route }),
      goHome: () => set({ route: { kind: 'view', view: 'home' } }),
      openConversation(id) {
        set({ route: { kind: 'conversation', threadId: id }, activeThreadId: id, submitError: null, conversationError: null });
        void get().loadThreadMessages(id);
      },
      newConversation: () =>
        set((state) => ({ route: { kind: 'view', view: 'home' }, activeThreadId: null, submitError: null, conversationError: null, composerKey: state.composerKey + 1 })),
      focusComposer: () => set((state) => ({ route: { kind: 'view', view: 'home' }, composerKey: state.composerKey + 1 })),

      setComposerDraft: (text) => set({ composerDraft: text }),
      setPaletteOpen: (open) => set({ paletteOpen: open }),
      setNotificationsOpen: (open) => set({ notificationsOpen: open }),
      toggleOverlay: () => set((state) => ({ overlay: { ...state.overlay, open: !state.overlay.open } })),
      closeOverlay: () => set((state) => ({ overlay: { ...state.overlay, open: false } })),
      toggleScreenshare: () => set((state) => ({ overlay: { ...state.overlay, screenshare: !state.overlay.screenshare } })),
    };
  });
}
