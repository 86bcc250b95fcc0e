import { cleanup, fireEvent, screen } from '@testing-library/react';
import { render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { openLoginPage } from './login-page';
import { SignInAgainCard } from './SignInAgainCard';

const host = vi.hoisted(() => ({ desktop: false }));
vi.mock('../../shared/host', () => ({
  get isDesktopHost() {
    return host.desktop;
  },
}));
vi.mock('./login-page', () => ({ openLoginPage: vi.fn() }));

afterEach(() => {
  cleanup();
  host.desktop = false;
});

describe('SignInAgainCard', () => {
  it.each([
    [true, 'Sessão expirada', 'A sua sessão expirou ou ficou inválida. Entre novamente para continuar usando o Norvalesk.'],
    [false, 'Sem sessão ativa', 'Nenhuma sessão ativa foi encontrada. O Norvalesk abre somente com uma sessão autenticada.'],
  ])('expired %s: %s', (expired, heading, text) => {
    render(<SignInAgainCard expired={expired} />);
    expect(screen.getByRole('heading', { name: heading })).toBeTruthy();
    expect(screen.getByText(text)).toBeTruthy();
  });

  it('in a browser gives the developer note and no button', () => {
    render(<SignInAgainCard expired={false} />);
    expect(screen.queryByRole('button')).toBeNull();
    expect(screen.getByText('http://localhost:1420/login.html')).toBeTruthy();
    expect(screen.getByText('DEV_AUTH=true')).toBeTruthy();
  });

  it('in the desktop shell offers "Entrar novamente", which leaves for the access page', () => {
    host.desktop = true;
    render(<SignInAgainCard expired />);
    expect(screen.queryByText('http://localhost:1420/login.html')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Entrar novamente' }));
    expect(openLoginPage).toHaveBeenCalledTimes(1);
  });
});
