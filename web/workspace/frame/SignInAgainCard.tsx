// Shown when there is no usable session: inside the shell a way back to the access page,
// in an ordinary browser a note on how to sign in during development.
import { LogIn } from 'lucide-react';
import { isDesktopHost } from '../../shared/host';
import { Button } from '../ui/Button';
import { openLoginPage } from './login-page';

const TEXTS = {
  expired: {
    heading: 'Sessão expirada',
    body: 'A sua sessão expirou ou ficou inválida. Entre novamente para continuar usando o Norvalesk.',
  },
  missing: {
    heading: 'Sem sessão ativa',
    body: 'Nenhuma sessão ativa foi encontrada. O Norvalesk abre somente com uma sessão autenticada.',
  },
};

export function SignInAgainCard({ expired }: { expired: boolean }) {
  const texts = expired ? TEXTS.expired : TEXTS.missing;
  return (
    <main className="flex h-full items-center justify-center overflow-y-auto bg-canvas p-6">
      <section
        aria-labelledby="sign-in-again-title"
        className="w-full max-w-[400px] rounded-2xl border border-sidebar-line bg-sidebar p-7 text-sidebar-ink shadow-window"
      >
        <div className="mb-5 flex size-11 items-center justify-center rounded-xl border border-primary-700/50 bg-primary-500/10 text-primary-400">
          <LogIn aria-hidden="true" size={20} />
        </div>
        <h1 id="sign-in-again-title" className="m-0 text-lg font-semibold tracking-tight">
          {texts.heading}
        </h1>
        <p className="mt-2 mb-6 text-[13px] leading-5 text-sidebar-muted">{texts.body}</p>
        {isDesktopHost ? (
          <Button variant="primary" className="w-full" onClick={openLoginPage}>
            Entrar novamente
          </Button>
        ) : (
          <p className="m-0 rounded-lg border border-sidebar-line bg-sidebar-raise p-3 text-xs leading-5 text-sidebar-muted">
            Ambiente de desenvolvimento: entre pela página de acesso do shell em{' '}
            <code className="font-mono text-sidebar-ink">http://localhost:1420/login.html</code>, ou ative a identidade
            de desenvolvimento (<code className="font-mono text-sidebar-ink">DEV_AUTH=true</code>) para usar o acesso de
            desenvolvimento.
          </p>
        )}
      </section>
    </main>
  );
}
