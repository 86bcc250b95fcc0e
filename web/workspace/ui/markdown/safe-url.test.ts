import { describe, expect, it } from 'vitest';
import { isFragment, safeUrl } from './safe-url';

describe('safeUrl', () => {
  it.each([
    ['https://www.planalto.gov.br/lei', 'https://www.planalto.gov.br/lei'],
    ['HTTP://example.com', 'HTTP://example.com'],
    ['  https://example.com ', 'https://example.com'],
    ['mailto:cliente@example.com', 'mailto:cliente@example.com'],
    ['#user-content-fn-1', '#user-content-fn-1'],
    ['javascript:alert(1)', ''],
    ['JavaScript:alert(1)', ''],
    ['data:text/html;base64,PHNjcmlwdD4=', ''],
    ['vbscript:msgbox', ''],
    ['file:///etc/passwd', ''],
    ['irc://irc.example.com/canal', ''],
    ['xmpp:alguem@example.com', ''],
    ['ftp://example.com/x', ''],
    ['./outra-pagina.html', ''],
    ['/index.html', ''],
    ['//evil.example.com', ''],
    ['pagina?x=http:', ''],
    ['\u0001javascript:alert(1)', ''],
    ['', ''],
  ])('%j becomes %j', (url, expected) => {
    expect(safeUrl(url)).toBe(expected);
  });

  it('tells a fragment from an outside address', () => {
    expect(isFragment('#fn-1')).toBe(true);
    expect(isFragment('https://example.com/#fn-1')).toBe(false);
  });
});
