import '../access/access.css';
import { showPageLine } from '../shared/page-line';

showPageLine('O assistente de primeira configuração ainda está sendo construído.');
