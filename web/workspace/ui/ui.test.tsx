import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { PhoneCall } from 'lucide-react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Badge, Button, EmptyState, Kbd, PageFrame, Tabs } from './index';

afterEach(cleanup);

const classOf = (element: Element): string => element.getAttribute('class') ?? '';

describe('Button', () => {
  it('passes native attributes through and is a plain button unless told otherwise', () => {
    const onClick = vi.fn();
    render(
      <>
        <Button onClick={onClick} title="Dica" aria-label="Salvar rascunho">
          Salvar
        </Button>
        <Button type="submit" disabled>
          Enviar
        </Button>
      </>,
    );
    const save = screen.getByRole('button', { name: 'Salvar rascunho' }) as HTMLButtonElement;
    fireEvent.click(save);
    expect(onClick).toHaveBeenCalledTimes(1);
    expect(save.type).toBe('button');
    expect(save.title).toBe('Dica');
    const send = screen.getByRole('button', { name: 'Enviar' }) as HTMLButtonElement;
    expect(send.type).toBe('submit');
    expect(send.disabled).toBe(true);
  });

  it('gives each variant and size its own look and keeps the caller’s class', () => {
    render(
      <>
        {(['primary', 'secondary', 'ghost', 'dark'] as const).map((variant) => (
          <Button key={variant} variant={variant}>
            {variant}
          </Button>
        ))}
        <Button size="sm">sm</Button>
        <Button className="extra-class">md</Button>
      </>,
    );
    const looks = ['primary', 'secondary', 'ghost', 'dark'].map((name) => classOf(screen.getByRole('button', { name })));
    expect(new Set(looks).size).toBe(4);
    const medium = classOf(screen.getByRole('button', { name: 'md' }));
    expect(medium.split(' ')).toContain('extra-class');
    expect(classOf(screen.getByRole('button', { name: 'sm' }))).not.toBe(medium.replace(' extra-class', ''));
  });
});

describe('Kbd and Badge', () => {
  it('draw a key cap and a label whose colours follow the form and tone', () => {
    render(
      <>
        <Kbd>Esc</Kbd>
        <Kbd tone="dark">Ctrl</Kbd>
        {(['neutral', 'gold', 'success', 'warning', 'danger', 'info', 'dark'] as const).map((tone) => (
          <Badge key={tone} tone={tone}>
            {tone}
          </Badge>
        ))}
      </>,
    );
    const light = screen.getByText('Esc');
    expect(light.tagName).toBe('KBD');
    expect(classOf(light)).not.toBe(classOf(screen.getByText('Ctrl')));
    const tones = ['neutral', 'gold', 'success', 'warning', 'danger', 'info', 'dark'].map((tone) => classOf(screen.getByText(tone)));
    expect(new Set(tones).size).toBe(7);
  });
});

describe('Tabs', () => {
  it('marks the active tab, shows numeric counts (zero included) and reports the chosen key', () => {
    const onChange = vi.fn();
    render(
      <Tabs
        active="b"
        onChange={onChange}
        items={[
          { key: 'a', label: 'Todos', count: 0 },
          { key: 'b', label: 'Abertos', count: 12 },
          { key: 'c', label: 'Arquivados' },
        ]}
      />,
    );
    const tabs = screen.getAllByRole('tab');
    expect(tabs.map((tab) => tab.textContent)).toEqual(['Todos0', 'Abertos12', 'Arquivados']);
    expect(tabs.map((tab) => tab.getAttribute('aria-selected'))).toEqual(['false', 'true', 'false']);
    fireEvent.click(tabs[2]!);
    expect(onChange).toHaveBeenCalledWith('c');
  });
});

describe('PageFrame', () => {
  it('shows the title as the heading, the subtitle and action when given, and the body', () => {
    const { rerender } = render(
      <PageFrame title="Prazos" subtitle="Prazos processuais do escritório" action={<button type="button">Novo</button>}>
        <p>corpo</p>
      </PageFrame>,
    );
    expect(screen.getByRole('heading', { level: 1, name: 'Prazos' })).toBeTruthy();
    expect(screen.getByText('Prazos processuais do escritório')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Novo' })).toBeTruthy();
    expect(screen.getByText('corpo')).toBeTruthy();
    rerender(<PageFrame title="Prazos">corpo</PageFrame>);
    expect(screen.queryByText('Prazos processuais do escritório')).toBeNull();
    expect(screen.queryByRole('button')).toBeNull();
  });
});

describe('EmptyState', () => {
  it('shows the inbox icon by default, or the given one, with title, description and children', () => {
    const { container, rerender } = render(
      <EmptyState title="Nada aqui" description="Ainda vazio.">
        <button type="button">Criar</button>
      </EmptyState>,
    );
    expect(container.querySelector('svg.lucide-inbox')).not.toBeNull();
    expect(screen.getByRole('heading', { name: 'Nada aqui' })).toBeTruthy();
    expect(screen.getByText('Ainda vazio.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Criar' })).toBeTruthy();
    rerender(<EmptyState icon={PhoneCall} title="Nada aqui" />);
    expect(container.querySelector('svg.lucide-inbox')).toBeNull();
    expect(container.querySelector('svg.lucide-phone-call')).not.toBeNull();
  });
});
