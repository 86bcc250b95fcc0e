import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { RestoringScreen } from './RestoringScreen';
import { WindowFrame } from './WindowFrame';

const host = vi.hoisted(() => ({ desktop: false }));
vi.mock('../../shared/host', () => ({
  get isDesktopHost() {
    return host.desktop;
  },
}));

afterEach(() => {
  cleanup();
  host.desktop = false;
});

describe('WindowFrame', () => {
  it.each([
    [false, 1],
    [true, 0],
  ])('inside the desktop shell %s adds %i decorative layer around the content', (desktop, layers) => {
    host.desktop = desktop;
    const { container } = render(
      <WindowFrame>
        <p>conteúdo</p>
      </WindowFrame>,
    );
    expect(screen.getByText('conteúdo')).toBeTruthy();
    expect(container.querySelectorAll('[aria-hidden="true"]')).toHaveLength(layers);
  });
});

describe('RestoringScreen', () => {
  it('says the session is being restored', () => {
    render(<RestoringScreen />);
    expect(screen.getByRole('status').textContent).toBe('Restaurando a sessão…');
  });
});
