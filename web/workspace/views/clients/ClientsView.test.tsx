// The clients view on the real records stores against the service stand-in.
import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { spawnStandIn, type StandIn } from '../../../../tests/service/harness.mjs';
import { formatCnj } from '../../../shared/utils';
import { cnjOf, recordsRig, sourceProcess } from '../../test-support/office-rig';
import { ClientsView } from './ClientsView';

let standIn: StandIn;
beforeAll(async () => {
  standIn = await spawnStandIn();
});
afterAll(() => standIn.stop());
beforeEach(() => standIn.reset());
afterEach(cleanup);

const wait = (check: () => void) => waitFor(check, { timeout: 10_000 });
const mount = () => recordsRig(standIn.url).render(<ClientsView />);

describe('ClientsView', () => {
  it('lists each party with the cases that name it', async () => {
    const untitled = cnjOf('2000001', '20248260100');
    await standIn.caseSource({
      processes: [sourceProcess(untitled, { title: null, parties: [{ name: 'Maria Souza', roles: [{ label: 'Ré', pole: 'PASSIVO' }] }] })],
    });
    const rig = recordsRig(standIn.url);
    await rig.api.importCaseByCnj(untitled);
    rig.render(<ClientsView />);
    await wait(() => expect(screen.getByText('2 partes em 2 processos importados — os nomes são os títulos que o tribunal sumarizou.')).toBeTruthy());
    const maria = within(screen.getByRole('list', { name: 'Partes' })).getByText('Maria Souza').parentElement!;
    expect(within(maria).getAllByRole('listitem').map((item) => item.textContent)).toEqual([
      'Polo ativo Caso piloto · 0000832-35.2018.4.01.3202',
      `Polo passivo Processo ${formatCnj(untitled)} · ${formatCnj(untitled)}`,
    ]);
  });

  it.each<[string, () => Promise<void>, string]>([
    ['no process imported', () => standIn.patchState({ cases: [] }), 'Os processos importados em Meus casos são o que alimenta esta lista — importe os seus processos pela OAB e as partes aparecem aqui.'],
    [
      'three processes without names',
      async () => {
        const cnjs = ['3000001', '3000002', '3000003'].map((sequence) => cnjOf(sequence, '20248260100'));
        await standIn.caseSource({ processes: cnjs.map((cnj) => sourceProcess(cnj, { parties: [] })), oab: { cnjs } });
        await standIn.patchState({ cases: [] });
        await recordsRig(standIn.url).api.importCasesFromOab();
      },
      'Os processos importados não trouxeram nomes de partes desta vez — a fonte não os sumarizou. Reimportar em Meus casos pode trazê-los.',
    ],
  ])('%s: the empty state says why', async (_case, arrange, text) => {
    await arrange();
    mount();
    await wait(() => expect(screen.getByRole('heading', { name: 'Nenhuma parte ainda' })).toBeTruthy());
    expect(screen.getByText(text)).toBeTruthy();
  });

  it('shows a failure and reads again on "Tentar de novo"', async () => {
    await standIn.fault({ path: '/cases/parties', status: 500, times: 1 });
    mount();
    await wait(() => expect(screen.getByRole('alert').textContent).toBe('Não foi possível carregar as partes. Verifique a API e a rede.'));
    expect(screen.queryByText('Carregando as partes…')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Tentar de novo' }));
    await wait(() => expect(screen.getByText('Maria Souza')).toBeTruthy());
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
