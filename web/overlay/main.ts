import './overlay.css';
import { showPageLine } from '../shared/page-line';

showPageLine('A janela de overlay do gate ainda está sendo construída.');
