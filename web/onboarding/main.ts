import '../access/access.css';
import './onboarding.css';
import { loadWebConfig } from '../shared/config';
import { SessionStore } from '../shared/session';
import { startWizardPage } from './wizard-page';

void startWizardPage({
  document,
  session: new SessionStore(loadWebConfig()),
  navigate: (url) => window.location.replace(url),
  objectUrl: (file) => URL.createObjectURL(file),
  scrollTop: () => window.scrollTo({ top: 0 }),
});
