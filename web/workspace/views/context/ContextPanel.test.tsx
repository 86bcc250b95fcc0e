import { act, cleanup, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { OfficeProfile, ProcessRecord } from '../../../shared/api';
import { makeTestStores, renderWithStores } from '../../test-support/store-spies';
import { ContextPanel } from './ContextPanel';

afterEach(cleanup);

const OFFICE: OfficeProfile = {
  razaoSocial: null, cnpj: null, website: null, contactEmails: [], phone: null, endereco: null, cep: null,
  instagram: null, linkedin: null, descricao: null, unidade: null, logoUrl: null,
};

const PROCESS: ProcessRecord = {
  cnj: '00012345620248260100',
  court: 'TJSP',
  courtUnit: '2ª Vara Cível',
  state: 'SP',
  lastMovementDate: '2025-03-14',
  movementCount: 4,
  activePoleTitle: 'Maria Lima',
  passivePoleTitle: null,
  parties: [
    { name: 'Maria Lima', document: null, roles: [], lawyers: [] },
    { name: 'Banco X', document: null, roles: [], lawyers: [] },
  ],
  movements: [],
};

const panel = () => screen.getByRole('complementary', { name: 'Contexto da sessão' });

describe('ContextPanel', () => {
  it('names the organisation, its notice, and says when no process was looked up', () => {
    renderWithStores(
      <ContextPanel />,
      makeTestStores({
        auth: { organization: { id: 'o', name: 'Silva Advogados', organizationId: 'o', createdBy: 'u' }, organizationNotice: 'Aviso X' },
      }),
    );
    expect(screen.getByText('Contexto da sessão')).toBeTruthy();
    expect(screen.getByText('Silva Advogados')).toBeTruthy();
    expect(screen.getByText('Aviso X')).toBeTruthy();
    expect(screen.getByText('Último processo consultado')).toBeTruthy();
    expect(screen.getByText('Nenhum processo consultado ainda — consulte por número CNJ em Processos.')).toBeTruthy();
    expect(
      screen.getByText('A orientação contextual (prazos, documentos, assinaturas) chega com o agente jurídico nos próximos marcos do piloto.'),
    ).toBeTruthy();
  });

  it.each<[string, Partial<OfficeProfile> | null, string[]]>([
    ['instagram before linkedin', { website: 'silva.adv.br', instagram: '@silva', linkedin: 'in/silva' }, ['silva.adv.br', '@silva']],
    ['linkedin alone', { linkedin: 'in/silva' }, ['in/silva']],
    ['neither', { website: 'silva.adv.br' }, ['silva.adv.br']],
    ['no profile', null, []],
  ])('office card with %s', (_name, profile, lines) => {
    renderWithStores(<ContextPanel />, makeTestStores({ officeProfile: profile === null ? null : { ...OFFICE, ...profile } }));
    expect(screen.getByText('Norvalesk')).toBeTruthy();
    expect(Array.from(panel().querySelectorAll('li'), (line) => line.textContent)).toEqual(lines);
  });

  it.each<[string, Partial<ProcessRecord>, string]>([
    ['court and unit', {}, 'TJSP — 2ª Vara Cível'],
    ['no court unit', { courtUnit: null }, 'TJSP'],
    ['no court', { court: null, courtUnit: null }, '—'],
  ])('process card with %s', (_name, change, courtLine) => {
    renderWithStores(<ContextPanel />, makeTestStores({ auth: { lastConsultedProcess: { ...PROCESS, ...change } } }));
    expect(screen.getByText('0001234-56.2024.8.26.0100')).toBeTruthy();
    expect(screen.getByText(courtLine)).toBeTruthy();
    expect(screen.getByText('Polo ativo: Maria Lima')).toBeTruthy();
    expect(screen.getByText('Polo passivo: —')).toBeTruthy();
    expect(screen.getByText('Última movimentação: 14/03/2025 · 2 partes')).toBeTruthy();
    expect(screen.queryByText(/Nenhum processo consultado/)).toBeNull();
  });

  it.each([
    [null, 'Última movimentação: — · 2 partes'],
    ['ontem', 'Última movimentação: ontem · 2 partes'],
  ])('writes the movement date %j as %j', (lastMovementDate, line) => {
    renderWithStores(<ContextPanel />, makeTestStores({ auth: { lastConsultedProcess: { ...PROCESS, lastMovementDate } } }));
    expect(screen.getByText(line)).toBeTruthy();
  });

  it('shows a process as soon as it is stored, without remounting', () => {
    const stores = makeTestStores();
    renderWithStores(<ContextPanel />, stores);
    act(() => stores.auth.setState({ lastConsultedProcess: PROCESS }));
    expect(screen.getByText('0001234-56.2024.8.26.0100')).toBeTruthy();
  });
});
