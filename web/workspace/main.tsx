import '@fontsource-variable/inter';
import './index.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppRoot } from './App';
import { makePageStores } from './page-stores';
import { StoresProvider } from './stores/context';

const container = document.getElementById('root');
if (container === null) throw new Error('workspace page has no #root element');

const { services, stores } = makePageStores();

createRoot(container).render(
  <StrictMode>
    <StoresProvider stores={stores}>
      <AppRoot api={services.api} />
    </StoresProvider>
  </StrictMode>,
);
