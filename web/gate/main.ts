import './gate.css';
import { showPageLine } from '../shared/page-line';

showPageLine('O painel de diagnóstico do gate ainda está sendo construído.');
