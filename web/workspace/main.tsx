import '@fontsource-variable/inter';
import './index.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';

const container = document.getElementById('root');
if (container === null) throw new Error('workspace page has no #root element');

createRoot(container).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
