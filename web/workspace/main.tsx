import '@fontsource-variable/inter';
import './index.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { createAuthStore } from '../shared/auth-store';
import { createProfileStore } from '../shared/profile-store';
import { servicesAccessor } from '../shared/services';
import { App } from './App';
import { ProfileStoreContext } from './profile-context';

const container = document.getElementById('root');
if (container === null) throw new Error('workspace page has no #root element');

// The chat socket is not part of this page yet.
const services = servicesAccessor(() => null)();
const auth = createAuthStore({ session: services.session, api: services.api });
const profile = createProfileStore({ api: services.api, expire: () => auth.getState().expire() });

// Until the application frame takes over the start-up: the restored sign-in, then the profile.
void auth
  .getState()
  .initialize()
  .then(() => {
    if (auth.getState().status === 'ready') void profile.getState().load();
  });

createRoot(container).render(
  <StrictMode>
    <ProfileStoreContext.Provider value={profile}>
      <App />
    </ProfileStoreContext.Provider>
  </StrictMode>,
);
