// The workspace store's fields as a fresh page starts with them.
import type { WorkspaceFields } from './workspace-types';

export function initialWorkspaceFields(): WorkspaceFields {
  return {
    route: { kind: 'view', view: 'home' },
    threads: [],
    threadsLoading: false,
    activeThreadId: null,
    composerKey: 0,
    submitError: null,
    attachments: [],
    documents: [],
    documentsLoading: false,
    documentsError: null,
    selectedDocumentId: null,
    documentPreviewUrl: null,
    documentPreviewLoading: false,
    documentStructure: null,
    documentStructureLoading: false,
    documentUploads: [],
    composerDraft: null,
    toolProgress: {},
    pendingConfirmations: {},
    contextModes: {},
    draftContextMode: 'case',
    paletteOpen: false,
    notificationsOpen: false,
    overlay: { open: false, screenshare: false },
    conversationError: null,
    sessionRequests: {},
    sessionViews: {},
  };
}
