import './access.css';
import './login-layout.css';
import './login-fonts.css';
import {
  fetchVersionInfo,
  isDesktopHost,
  loadWebConfig,
  probeApiHealth,
  readApiBaseUrlOverride,
  resolveApiBaseUrl,
  storeAppVersion,
  writeApiBaseUrlOverride,
} from '../shared/config';
import { firebaseWebConfig } from '../shared/firebase-config';
import { SessionStore } from '../shared/session';
import { appVersion, invoke, listen, restart, updater } from '../shared/shell';
import { startAccessPage } from './access-page';

const config = loadWebConfig();

startAccessPage({
  document,
  session: new SessionStore(config),
  desktop: isDesktopHost,
  devAuth: config.devAuth.enabled,
  shell: {
    invoke,
    listen,
    appVersion,
    checkUpdate: () => updater.check(),
    downloadAndInstall: () => updater.downloadAndInstall(),
    restart,
  },
  connection: {
    buildTimeApiBaseUrl: config.buildTimeApiBaseUrl,
    readOverride: readApiBaseUrlOverride,
    writeOverride: writeApiBaseUrlOverride,
    probe: probeApiHealth,
  },
  versions: {
    storeAppVersion,
    fetchServiceVersion: () => fetchVersionInfo(resolveApiBaseUrl(config.buildTimeApiBaseUrl)),
  },
  firebase: {
    apiKey: firebaseWebConfig.apiKey,
    authDomain: firebaseWebConfig.authDomain,
    projectId: firebaseWebConfig.projectId,
  },
  buildRevision: import.meta.env.BUILD_REVISION ?? '',
  navigate: (url) => window.location.replace(url),
  randomBytes: (length) => crypto.getRandomValues(new Uint8Array(length)),
});
