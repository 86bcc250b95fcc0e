// The knowledge view on the service stand-in: questions, the review queue with its evidence and
// decisions, and publication.
import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { spawnStandIn, type StandIn } from '../../../../tests/service/harness.mjs';
import { officeServicesOn, renderOfficeView } from '../../test-support/office-rig';
import { KnowledgeView } from './KnowledgeView';

let standIn: StandIn;
beforeAll(async () => {
  standIn = await spawnStandIn();
});
afterAll(() => standIn.stop());
beforeEach(() => standIn.reset());
afterEach(cleanup);

const WAIT = { timeout: 10_000 };
const finding = (id: string, statement: string, fields: Record<string, unknown> = {}) => ({
  id, statement, status: 'pending_validation', verificationStatus: 'inference', confidence: 0.875, ontologyVersion: 'v3', graphId: `g-${id}`, caseId: null, ...fields,
});

async function mount() {
  renderOfficeView(<KnowledgeView />, officeServicesOn(standIn.url));
  await screen.findByRole('button', { name: /^Revisar \(\d+\)$/ }, WAIT);
}

const sent = async (path: string) =>
  ((await standIn.requests()) as Array<{ path: string; body: unknown }>).filter((request) => request.path === path).map((request) => request.body);
const ask = (text: string) => {
  fireEvent.change(screen.getByRole('textbox', { name: 'Pergunta' }), { target: { value: text } });
  fireEvent.click(screen.getByRole('button', { name: 'Perguntar' }));
};

describe('KnowledgeView questions', () => {
  it('refuses a short question without a request, then asks with the first case in the case scope', async () => {
    await mount();
    ask(' ab ');
    expect(screen.getByRole('alert').textContent).toBe('escreva a pergunta com pelo menos três caracteres');
    fireEvent.change(screen.getByRole('combobox', { name: 'Escopo' }), { target: { value: 'case' } });
    expect(((await screen.findByRole('combobox', { name: 'Caso' }, WAIT)) as HTMLSelectElement).value).toBe('00000000-0000-4000-8000-000000000003');
    ask('  qual o prazo?  ');
    await screen.findByText('Resposta para: qual o prazo? (caso 00000000-0000-4000-8000-000000000003)', undefined, WAIT);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(await sent('/knowledge/query')).toEqual([{ question: 'qual o prazo?', scope: 'case', case_id: '00000000-0000-4000-8000-000000000003' }]);
    expect(within(screen.getByRole('list', { name: 'Fontes' })).getAllByRole('listitem').map((item) => item.textContent)).toEqual([
      'Contrato social',
      'https://example.com/lei',
    ]);
  });

  it('with no case to choose, the case scope reads as the office and sends no case id', async () => {
    await standIn.patchState({ cases: [] });
    await mount();
    fireEvent.change(screen.getByRole('combobox', { name: 'Escopo' }), { target: { value: 'case' } });
    expect((screen.getByRole('combobox', { name: 'Escopo' }) as HTMLSelectElement).value).toBe('office');
    ask('prazo de recurso');
    await screen.findByText(/^Resposta para: prazo de recurso/, undefined, WAIT);
    expect(await sent('/knowledge/query')).toEqual([{ question: 'prazo de recurso', scope: 'case' }]);
  });

  it('shows the graph error and the empty answer together', async () => {
    await standIn.patchState({ knowledge: { configured: false, answer: { answer: '', error: 'grafo fora do ar' }, provenanceDelays: {} } });
    await mount();
    expect(screen.getByRole('status').textContent).toMatch(/^A plataforma de conhecimento ainda não está configurada/);
    ask('qualquer coisa');
    await screen.findByText('O grafo não respondeu a esta pergunta.', undefined, WAIT);
    expect(screen.getByRole('alert').textContent).toBe('grafo fora do ar');
  });
});

describe('KnowledgeView review', () => {
  it('shows only the evidence of the finding still inspected, however late the first answer is', async () => {
    await standIn.patchState({
      findings: [
        finding('a', 'Primeiro achado', { provenance: { canonical: { evidence: [{ documentId: 'doc-a', pageFrom: 2, sectionPath: '1.2', passage: 'trecho A' }] }, graph: null } }),
        finding('b', 'Segundo achado', { confidence: null, provenance: { canonical: { evidence: [{ sourceId: 'src-b', passage: 'trecho B' }] }, graph: { node: 'b' } } }),
      ],
      knowledge: { configured: true, answer: null, provenanceDelays: { a: 600 } },
    });
    await mount();
    fireEvent.click(screen.getByRole('button', { name: 'Revisar (2)' }));
    const queue = await screen.findByRole('list', { name: 'Achados na fila' }, WAIT);
    expect(within(queue).getAllByRole('button').map((button) => button.textContent)).toEqual([
      'Primeiro achadoinferência · confiança 88% · ontologia v3',
      'Segundo achadoinferência · sem confiança declarada · ontologia v3',
    ]);
    fireEvent.click(within(queue).getByRole('button', { name: /^Primeiro achado/ }));
    fireEvent.click(within(queue).getByRole('button', { name: /^Segundo achado/ }));
    const inspector = screen.getByRole('complementary', { name: 'Inspetor de evidência' });
    await within(inspector).findByText('“trecho B”', undefined, WAIT);
    // Past the slow answer for the first finding: it never shows under the second.
    await new Promise((resolve) => setTimeout(resolve, 800));
    expect(within(inspector).queryByText('“trecho A”')).toBeNull();
    expect(within(inspector).getByRole('heading', { name: 'Segundo achado' })).toBeTruthy();
    expect(within(inspector).getByText('linhagem no grafo (motor)')).toBeTruthy();
    expect(screen.getByText('2 itens na fila')).toBeTruthy();
  });

  it('refuses with a reason, reloads the queue and the count, and names a finding already decided', async () => {
    await standIn.patchState({ findings: [finding('a', 'Primeiro achado'), finding('b', 'Segundo achado')] });
    await mount();
    fireEvent.click(screen.getByRole('button', { name: 'Revisar (2)' }));
    fireEvent.click(await screen.findByRole('button', { name: /^Primeiro achado/ }, WAIT));
    const refuse = screen.getByRole('button', { name: 'Recusar' }) as HTMLButtonElement;
    expect(refuse.disabled).toBe(true);
    fireEvent.change(screen.getByRole('textbox', { name: 'Motivo da recusa' }), { target: { value: '  fonte errada ' } });
    expect(refuse.disabled).toBe(false);
    fireEvent.click(refuse);
    await screen.findByRole('button', { name: 'Revisar (1)' }, WAIT);
    expect(await sent('/knowledge/findings/a/reject')).toEqual([{ reason: 'fonte errada' }]);
    expect(screen.getByRole('heading', { name: 'Selecione um achado' })).toBeTruthy();
    await waitFor(() => expect(screen.queryByRole('button', { name: /^Primeiro achado/ })).toBeNull(), WAIT);

    // Someone else decides the second one meanwhile.
    fireEvent.click(screen.getByRole('button', { name: /^Segundo achado/ }));
    await standIn.patchState({ findings: [finding('b', 'Segundo achado', { status: 'approved' })] });
    fireEvent.click(screen.getByRole('button', { name: /Aprovar/ }));
    const inspector = screen.getByRole('complementary', { name: 'Inspetor de evidência' });
    expect((await within(inspector).findByRole('alert', undefined, WAIT)).textContent).toBe('este item não está mais na sua fila');
  });
});

describe('KnowledgeView library', () => {
  it('publishes the approved findings and shows them published', async () => {
    await mount();
    fireEvent.click(screen.getByRole('button', { name: 'Biblioteca' }));
    const list = await screen.findByRole('list', { name: 'Achados da biblioteca' }, WAIT);
    expect(within(list).getByText('aprovado, aguardando publicação · verificado')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Publicar aprovados' }));
    const message = await screen.findByText(/^Publicação pub-/, undefined, WAIT);
    expect(message.textContent).toMatch(/^Publicação pub-\w+ \(1 itens\) — acompanhe o estado na fila do worker\.$/);
    await within(list).findByText('publicado · verificado', undefined, WAIT);
    expect(screen.getByRole('button', { name: 'Biblioteca' }).getAttribute('aria-current')).toBe('page');
  });
});
