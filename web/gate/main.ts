import './gate.css';
import { ApiClient } from '../shared/api';
import { isDesktopHost, loadWebConfig } from '../shared/config';
import { SessionStore } from '../shared/session';
import { invoke, listen } from '../shared/shell';
import { startGatePage } from './page';

const config = loadWebConfig();
const session = new SessionStore(config);

startGatePage({
  config,
  session,
  api: new ApiClient(config, session),
  shell: isDesktopHost
    ? {
        invoke: (command, args) => invoke(command, args),
        listen: (event, handler) => listen(event, (delivered) => handler(delivered.payload)),
      }
    : null,
  timers: {
    setTimer: (run, ms) => window.setTimeout(run, ms),
    clearTimer: (handle) => window.clearTimeout(handle as number),
  },
  now: () => Date.now(),
});
