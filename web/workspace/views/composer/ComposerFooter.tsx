// The line under the composer: what blocks sending, the last notice, or a hint.
import { Kbd } from '../../ui';

export type ComposerVariant = 'primary' | 'followup';

const PREPARING = 'O Ilvara está preparando a resposta — envie a próxima pergunta quando terminar.';
const GROUNDED = 'A resposta é fundamentada em fontes citadas — revise antes de usar.';

interface ComposerFooterProps {
  variant: ComposerVariant;
  blocker: string | null;
  notice: string | null;
  disabled: boolean;
}

export function ComposerFooter({ variant, blocker, notice, disabled }: ComposerFooterProps) {
  const message = blocker ?? notice;
  const look = 'mt-2 mb-0 px-1 text-[11px] text-ink-muted';
  if (message !== null) {
    return (
      <p role="status" className={`${look} ${blocker !== null ? 'text-warning' : ''}`}>
        {message}
      </p>
    );
  }
  if (variant === 'followup') return <p className={look}>{disabled ? PREPARING : GROUNDED}</p>;
  return (
    <p className={look}>
      <Kbd>↵</Kbd>
      {' envia ·'} <Kbd>⇧↵</Kbd>
      {' nova linha'}
    </p>
  );
}
