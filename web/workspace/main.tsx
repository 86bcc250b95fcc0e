import '@fontsource-variable/inter';
import './index.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppRoot } from './App';
import { makePageStores } from './page-stores';
import { pauseMotionWhileHidden } from './frame/motion-pause';
import { StoresProvider } from './stores/context';
import { installPaintedShadow } from './ui/painted-shadow';

const container = document.getElementById('root');
if (container === null) throw new Error('workspace page has no #root element');

// Corners of rounded-xl, the cards' radius.
installPaintedShadow(document.documentElement, 'shadow-card', 12);

pauseMotionWhileHidden();

const { services, stores } = makePageStores();

createRoot(container).render(
  <StrictMode>
    <StoresProvider stores={stores}>
      <AppRoot api={services.api} />
    </StoresProvider>
  </StrictMode>,
);
