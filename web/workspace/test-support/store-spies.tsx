// Stores for component tests: the workspace store's real fields with every operation a spy,
// so a test sets the state it needs and checks what the view asked for.
import { render, type RenderResult } from '@testing-library/react';
import type { ReactElement } from 'react';
import { vi } from 'vitest';
import { createStore } from 'zustand/vanilla';
import type { AuthState } from '../../shared/auth-store';
import type { OfficeProfile } from '../../shared/api';
import type { ProfileState } from '../../shared/profile-store';
import { StoresProvider, type PageStores, type ViewReads, type WorkspaceStore } from '../stores/context';
import { makeTestMeetingsStore, type MeetingsSpies } from './meetings-store-spies';
import type { MeetingsFields } from '../stores/meetings-types';
import { initialWorkspaceFields } from '../stores/workspace-fields';
import type { WorkspaceActions, WorkspaceFields, WorkspaceState } from '../stores/workspace-types';

const ACTIONS: Array<keyof WorkspaceActions> = [
  'navigate', 'goHome', 'openConversation', 'newConversation', 'focusComposer', 'connectChat', 'disconnectChat',
  'loadThreads', 'loadThreadMessages', 'reloadThread', 'submitPrompt', 'sendFollowUp', 'cancelTurn', 'applyToken',
  'applyTool', 'applyCitations', 'applyReviewFlag', 'applyDone', 'applyError', 'respondConfirmation',
  'resolveConfirmation', 'setComposerDraft', 'setContextMode', 'shownContextMode', 'submitBlocker', 'attachFiles',
  'removeAttachment', 'loadDocuments', 'openDocument', 'openAttachment', 'selectDocument', 'loadDocumentStructure',
  'uploadDocuments', 'removeDocumentUpload', 'reindexDocument', 'setPaletteOpen', 'setNotificationsOpen',
  'toggleOverlay', 'closeOverlay', 'toggleScreenshare', 'applySessionRequest', 'applySessionResolved',
  'respondSessionRequest', 'applySessionStatus', 'loadDesktopSessionView', 'respondDesktopSessionControl',
];

const READS: Array<keyof ViewReads> = [
  'listActivity', 'searchContext', 'getCalendarAccount', 'listCalendarEvents', 'getCalendarOAuthAuthorizeUrl',
];

export interface TestStores extends PageStores {
  /** The spies behind the workspace operations, by name. */
  actions: { [K in keyof WorkspaceActions]: ReturnType<typeof vi.fn> };
  /** The spies behind the meetings operations, by name. */
  meetingsActions: MeetingsSpies;
  /** The service reads, each a spy that fails until a test gives it an answer. */
  api: { [K in keyof ViewReads]: ReturnType<typeof vi.fn> } & ViewReads;
}

export interface TestStoreOptions {
  workspace?: Partial<WorkspaceFields>;
  auth?: Partial<AuthState>;
  profile?: Partial<ProfileState>;
  officeProfile?: OfficeProfile | null;
  meetings?: Partial<MeetingsFields>;
}

export function makeTestStores(options: TestStoreOptions = {}): TestStores {
  const actions = Object.fromEntries(ACTIONS.map((name) => [name, vi.fn()])) as TestStores['actions'];
  // The two derived reads answer like the real store unless a test replaces them.
  actions.shownContextMode.mockImplementation(() => workspace.getState().draftContextMode);
  actions.submitBlocker.mockImplementation(() => null);
  const workspace: WorkspaceStore = createStore<WorkspaceState>()(() => ({
    ...initialWorkspaceFields(),
    ...options.workspace,
    ...(actions as unknown as WorkspaceActions),
  }));
  const auth = createStore<AuthState>()(() => ({
    status: 'ready',
    session: { kind: 'dev', subject: 'dev-user', email: null },
    organization: null,
    organizationNotice: null,
    lastConsultedProcess: null,
    initStarted: true,
    initialize: vi.fn(async () => undefined),
    reloadOrganization: vi.fn(async () => undefined),
    signOut: vi.fn(async () => undefined),
    expire: vi.fn(),
    setLastConsultedProcess: vi.fn(),
    ...options.auth,
  }));
  const profile = createStore<ProfileState>()(() => ({
    status: 'ready',
    profile: null,
    wizardOpen: false,
    load: vi.fn(async () => undefined),
    save: vi.fn(async () => undefined),
    dismiss: vi.fn(async () => undefined),
    openWizard: vi.fn(),
    closeWizard: vi.fn(),
    ...options.profile,
  }));
  const officeProfile = options.officeProfile ?? null;
  const { store: meetings, spies: meetingsActions } = makeTestMeetingsStore(options.meetings);
  const api = Object.fromEntries(
    READS.map((name) => [name, vi.fn(async () => Promise.reject(new Error(`${name} has no answer in this test`)))]),
  ) as unknown as TestStores['api'];
  return { workspace, auth, profile, useOfficeProfile: () => officeProfile, actions, api, meetings, meetingsActions };
}

export function renderWithStores(ui: ReactElement, stores: PageStores = makeTestStores()): RenderResult & { stores: PageStores } {
  return { ...render(<StoresProvider stores={stores}>{ui}</StoresProvider>), stores };
}
