import './access.css';
import { showPageLine } from '../shared/page-line';

showPageLine('A tela de acesso ainda está sendo construída.');
