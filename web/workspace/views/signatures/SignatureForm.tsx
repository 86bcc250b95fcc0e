// The form of a new signature request: the document, who signs, the sender, the message and
// the signing order.
import { CircleAlert, Plus, Trash2, Upload } from 'lucide-react';
import { useRef } from 'react';
import type { SigningOrder } from '../../../shared/api';
import { fieldsOn, SIGNABLE_EXTENSIONS, type SignaturesState, type SignaturesStore } from '../../stores/signatures-store';
import type { StoreHook } from '../../stores/use-view-store';
import { Button } from '../../ui/Button';
import { useFileDrop } from '../../ui/use-file-drop';

const ORDERS: Array<[SigningOrder, string]> = [
  ['parallel', 'Todos recebem ao mesmo tempo'],
  ['sequential', 'Na ordem da lista, um depois do outro'],
];
const DEFAULT_PLACEMENT = 'os campos seguem o padrão — rodapé da primeira página';
const INPUT = 'h-9 w-full rounded-lg border border-line-strong bg-surface px-2.5 text-[13px] text-ink';

function placedText(count: number): string {
  return count === 1 ? '1 campo posicionado no editor' : `${count} campos posicionados no editor`;
}

export function SignatureForm({ useSignatures, store }: { useSignatures: StoreHook<SignaturesState>; store: SignaturesStore }) {
  const rows = useSignatures((state) => state.rows);
  const message = useSignatures((state) => state.message);
  const signingOrder = useSignatures((state) => state.signingOrder);
  const senderSigns = useSignatures((state) => state.senderSigns);
  const senderName = useSignatures((state) => state.senderName);
  const senderEmail = useSignatures((state) => state.senderEmail);
  const senderFields = useSignatures((state) => state.senderFields);
  const chosen = useSignatures((state) => state.chosen);
  const officeDocuments = useSignatures((state) => state.officeDocuments);
  const contacts = useSignatures((state) => state.contacts);
  const formError = useSignatures((state) => state.formError);
  const uploads = useSignatures((state) => state.uploads);
  const sending = useSignatures((state) => state.sending);
  const actions = store.getState();
  const chooser = useRef<HTMLInputElement>(null);
  const drop = useFileDrop((files) => void actions.chooseFile(files[0]!));

  const uploadingName = uploads.at(-1)?.name ?? null;
  const isPdf = chosen?.isPdf ?? false;
  const senderPlaced = fieldsOn(senderFields, chosen);
  const anyPlaced = senderPlaced !== null || rows.some((row) => fieldsOn(row.fields, chosen) !== null);
  const anyComplete = rows.some((row) => row.name.trim() !== '' && row.email.trim() !== '');
  const fromList = chosen !== null && chosen.sourceFile === null ? chosen.id : '';

  return (
    <section aria-label="Novo pedido de assinatura" className="flex flex-col gap-4 rounded-xl border border-line p-5">
      <div
        role="group"
        aria-label="Documento a assinar"
        {...drop.handlers}
        className={`flex flex-col items-center gap-2 rounded-lg border-2 border-dashed p-5 text-center ${
          drop.dragging ? 'border-primary-400 bg-primary-50' : 'border-line'
        }`}
      >
        <Upload aria-hidden="true" size={18} className="text-ink-muted" />
        <span className="text-[13px] text-ink">Arraste aqui o documento para assinar</span>
        <Button size="sm" onClick={() => chooser.current?.click()}>
          Escolher arquivo
        </Button>
        <input
          ref={chooser}
          type="file"
          accept={SIGNABLE_EXTENSIONS.join(',')}
          aria-label="Escolher arquivo para assinar"
          tabIndex={-1}
          className="sr-only"
          onChange={(event) => {
            const file = event.currentTarget.files?.[0];
            event.currentTarget.value = '';
            if (file !== undefined) void actions.chooseFile(file);
          }}
        />
        {uploadingName !== null && <span className="text-xs text-ink-muted">{`Enviando ${uploadingName}…`}</span>}
        {chosen !== null && (
          <span className="flex items-center gap-2 text-[13px] text-ink">
            {chosen.filename}
            <Button size="sm" variant="ghost" aria-label="Trocar o documento do pedido" onClick={actions.clearDocument}>
              trocar
            </Button>
          </span>
        )}
      </div>
      <label className="flex flex-col gap-1 text-xs text-ink-muted">
        …ou escolha um documento do escritório
        <select aria-label="Documento do escritório" className={INPUT} value={fromList} onChange={(event) => actions.chooseOfficeDocument(event.target.value)}>
          <option value="">Escolha o documento…</option>
          {officeDocuments.map((document) => (
            <option key={document.id} value={document.id}>
              {document.filename}
            </option>
          ))}
        </select>
      </label>

      <div className="flex flex-col gap-2">
        <h3 className="m-0 text-[13px] font-semibold text-ink">Destinatários</h3>
        {contacts.length > 0 && (
          <div className="flex flex-wrap items-center gap-1.5 text-xs text-ink-muted">
            Já assinaram antes:
            {contacts.slice(0, 8).map((contact) => (
              <Button key={contact.email} size="sm" aria-label={`Adicionar destinatário ${contact.name}`} onClick={() => actions.addContact(contact)}>
                {contact.name}
              </Button>
            ))}
          </div>
        )}
        {rows.map((row, index) => {
          const placed = fieldsOn(row.fields, chosen);
          const hint = isPdf ? (placed !== null ? placedText(placed.length) : 'assinatura e data pelo editor de campos') : DEFAULT_PLACEMENT;
          return (
            <div key={index} className="grid grid-cols-[1fr_1fr_auto] items-end gap-2">
              <label className="flex flex-col gap-1 text-xs text-ink-muted">
                Nome
                <input
                  aria-label={`Nome do signatário ${index + 1}`}
                  placeholder="Como o cliente se chama"
                  className={INPUT}
                  value={row.name}
                  onChange={(event) => actions.setRow(index, { name: event.target.value })}
                />
              </label>
              <label className="flex flex-col gap-1 text-xs text-ink-muted">
                E-mail
                <input
                  type="email"
                  aria-label={`E-mail do signatário ${index + 1}`}
                  placeholder="cliente@exemplo.com.br"
                  className={INPUT}
                  value={row.email}
                  onChange={(event) => actions.setRow(index, { email: event.target.value })}
                />
              </label>
              {rows.length >= 2 ? (
                <Button variant="ghost" aria-label={`Remover signatário ${index + 1}`} onClick={() => actions.removeRow(index)}>
                  <Trash2 aria-hidden="true" size={14} />
                </Button>
              ) : (
                <span />
              )}
              <span className="col-span-3 text-xs text-ink-muted">{hint}</span>
            </div>
          );
        })}
        <div className="flex flex-wrap gap-2">
          <Button size="sm" onClick={actions.addRow}>
            <Plus aria-hidden="true" size={12} />
            Adicionar destinatário
          </Button>
          {isPdf && (
            <Button size="sm" onClick={actions.openEditor}>
              {anyPlaced ? 'Ajustar campos posicionados' : 'Posicionar campos no documento'}
            </Button>
          )}
        </div>
      </div>

      <div className="flex flex-col gap-2">
        <label className="flex items-center gap-2 text-[13px] text-ink">
          <input type="checkbox" aria-label="O remetente também assina" checked={senderSigns} onChange={(event) => actions.setSenderSigns(event.target.checked)} />
          O remetente também assina este documento
        </label>
        {senderSigns && (
          <div className="grid grid-cols-2 gap-2">
            <label className="flex flex-col gap-1 text-xs text-ink-muted">
              Nome do remetente
              <input placeholder="Quem envia o documento" className={INPUT} value={senderName} onChange={(event) => actions.setSender({ name: event.target.value })} />
            </label>
            <label className="flex flex-col gap-1 text-xs text-ink-muted">
              E-mail do remetente
              <input type="email" placeholder="advogado@exemplo.com.br" className={INPUT} value={senderEmail} onChange={(event) => actions.setSender({ email: event.target.value })} />
            </label>
            <span className="col-span-2 text-xs text-ink-muted">
              {isPdf ? (senderPlaced !== null ? placedText(senderPlaced.length) : 'os campos do remetente estão na paleta do editor') : DEFAULT_PLACEMENT}
            </span>
          </div>
        )}
      </div>

      <label className="flex flex-col gap-1 text-xs text-ink-muted">
        Mensagem para os destinatários (opcional)
        <textarea
          rows={3}
          maxLength={2000}
          aria-label="Mensagem para os destinatários"
          placeholder="O que eles leem no e-mail, junto do link de assinatura."
          className="rounded-lg border border-line-strong bg-surface px-2.5 py-2 text-[13px] text-ink"
          value={message}
          onChange={(event) => actions.setMessage(event.target.value)}
        />
      </label>

      {rows.length >= 2 && (
        <fieldset className="m-0 flex flex-col gap-1 border-0 p-0">
          <legend className="mb-1 text-xs text-ink-muted">Ordem de assinatura</legend>
          {ORDERS.map(([value, label]) => (
            <label key={value} className="flex items-center gap-2 text-[13px] text-ink">
              <input type="radio" name="signing-order" value={value} checked={signingOrder === value} onChange={() => actions.setSigningOrder(value)} />
              {label}
            </label>
          ))}
        </fieldset>
      )}

      {formError !== null && (
        <p role="alert" className="m-0 flex items-center gap-2 text-[13px] text-danger">
          <CircleAlert aria-hidden="true" size={16} className="shrink-0" />
          {formError}
        </p>
      )}

      <div className="flex justify-end gap-2">
        <Button variant="ghost" onClick={actions.cancelForm}>
          Cancelar
        </Button>
        <Button
          variant="primary"
          disabled={sending || uploads.length > 0 || chosen === null || !anyComplete}
          onClick={() => void actions.send()}
        >
          {sending ? 'Enviando…' : 'Enviar para assinatura'}
        </Button>
      </div>
    </section>
  );
}
