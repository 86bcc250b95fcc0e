import { describe, expect, it } from 'vitest';
import { previewAddress } from './preview-policy';

describe('previewAddress', () => {
  it.each([
    ['https://storage.example.com/doc.pdf?X-Signature=abc', true],
    ['HTTPS://storage.example.com/doc.pdf', true],
    ['http://127.0.0.1:9000/bucket/doc.pdf?sig=1', true],
    ['http://localhost:9000/doc.pdf', true],
    ['http://[::1]:9000/doc.pdf', true],
    ['http://storage.example.com/doc.pdf', false],
    ['http://127.0.0.1.example.com/doc.pdf', false],
    ['http://localhost.example.com/doc.pdf', false],
    ['javascript:alert(1)', false],
    ['data:application/pdf;base64,AAAA', false],
    ['file:///etc/passwd', false],
    ['/relative/doc.pdf', false],
    ['', false],
  ])('%s → shown: %s', (url, shown) => {
    expect(previewAddress(url)).toBe(shown ? url : null);
  });

  it('gives no address for none', () => {
    expect(previewAddress(null)).toBeNull();
  });
});
