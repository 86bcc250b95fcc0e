// The page's long-lived objects, made once: the services, then the stores that sit on them.
import { createAuthStore } from '../shared/auth-store';
import { openExternally } from '../shared/open-externally';
import { convertFileSrc, invoke, isDesktopHost, listen } from '../shared/shell';
import { createProfileStore } from '../shared/profile-store';
import { servicesAccessor, type Services } from '../shared/services';
import { officeProfileHook } from '../shared/utils';
import { ChatSocket } from './chat/chat-socket';
import type { PageStores } from './stores/context';
import { createMeetingsStore } from './stores/meetings-store';
import type { OfficeStores } from './stores/office-services';
import { createRecordsStores, type PageStoresWithRecords } from './stores/records';
import { makeSettingsPort, type SettingsStores } from './stores/settings-port';
import { createWorkspaceStore } from './stores/workspace-store';

export type PageServices = Services<ChatSocket>;

export function makePageStores(): { services: PageServices; stores: PageStores } {
  const services = servicesAccessor((config, session) => new ChatSocket(config, session))();
  const auth = createAuthStore({ session: services.session, api: services.api });
  const expire = () => auth.getState().expire();
  const profile = createProfileStore({ api: services.api, expire });
  const workspace = createWorkspaceStore({ api: services.api, chat: services.chat, upload: services.upload, expire, openAddress: openExternally });
  const meetings = createMeetingsStore({
    desktop: isDesktopHost, shell: { invoke, listen, convertFileSrc }, api: services.api, upload: services.upload, expire,
  });
  const useOfficeProfile = officeProfileHook(() => services.api.readOfficeProfile());
  const records = createRecordsStores({
    api: services.api, expire, setLastConsultedProcess: (process) => auth.getState().setLastConsultedProcess(process),
  });
  const office = { api: services.api, upload: services.upload, expire, openAddress: openExternally };
  const stores: PageStoresWithRecords & OfficeStores & SettingsStores = {
    workspace, auth, profile, useOfficeProfile, meetings, api: services.api, records, office,
    settings: makeSettingsPort(services.api, services.config),
  };
  return { services, stores };
}
