// Signature requests: ask people to sign an office document, with their fields placed on the
// PDF, and follow the requests. The view's store lives as long as the view.
import { CircleAlert, Signature } from 'lucide-react';
import { useAuth } from '../../stores/context';
import { useOfficeServices } from '../../stores/office-services';
import { createSignaturesStore, type SignaturesStore } from '../../stores/signatures-store';
import { storeHook, useViewStore } from '../../stores/use-view-store';
import { Button } from '../../ui/Button';
import { EmptyState } from '../../ui/EmptyState';
import { useProfile } from '../../profile-context';
import { SignatureFieldEditor } from './SignatureFieldEditor';
import { SignatureForm } from './SignatureForm';
import { SignatureRequestItem } from './SignatureRequestItem';

export function SignaturesView() {
  const services = useOfficeServices();
  const store = useViewStore(() => createSignaturesStore(services));
  const useSignatures = storeHook(store);
  const profile = useProfile((state) => state.profile);
  const sessionEmail = useAuth((state) => state.session?.email ?? null);
  const requests = useSignatures((state) => state.requests);
  const requestsError = useSignatures((state) => state.requestsError);
  const success = useSignatures((state) => state.success);
  const formOpen = useSignatures((state) => state.formOpen);
  const editorOpen = useSignatures((state) => state.editorOpen);
  const chosen = useSignatures((state) => state.chosen);
  const actions = store.getState();

  return (
    <div className="mx-auto flex w-full max-w-[900px] flex-col gap-5 px-6 py-6">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <p className="m-0 max-w-[620px] text-[13px] text-ink-secondary">
          Solte um documento ou escolha um arquivo do escritório, diga quem assina e posicione os campos no PDF — o assinado volta para a
          memória do escritório.
        </p>
        <Button variant="primary" onClick={() => void actions.openForm({ profile, sessionEmail })}>
          <Signature aria-hidden="true" size={14} />
          Pedir assinatura
        </Button>
      </div>
      {success !== null && (
        <p role="status" className="m-0 rounded-lg border border-success-line bg-success-soft px-3 py-2 text-[13px] text-success">
          {success}
        </p>
      )}
      {formOpen && <SignatureForm useSignatures={useSignatures} store={store} />}
      {editorOpen && chosen !== null && <Editor store={store} />}
      <section aria-label="Pedidos de assinatura" className="flex flex-col gap-2">
        {requestsError !== null && (
          <div className="flex items-center gap-3">
            <p role="alert" className="m-0 flex flex-1 items-center gap-2 text-[13px] text-danger">
              <CircleAlert aria-hidden="true" size={16} className="shrink-0" />
              {requestsError}
            </p>
            <Button size="sm" onClick={() => void actions.readRequests()}>
              Tentar de novo
            </Button>
          </div>
        )}
        {requests === null && requestsError === null && <p className="m-0 text-[13px] text-ink-muted">Carregando os pedidos…</p>}
        {requests?.length === 0 && (
          <EmptyState
            icon={Signature}
            title="Nenhum pedido de assinatura ainda"
            description="Solte um documento ou escolha um arquivo do escritório, nomeie quem assina, escreva a mensagem se quiser — e os e-mails com o link saem sozinhos; o assinado volta para a memória do escritório."
          />
        )}
        {requests !== null && requests.length > 0 && (
          <ul aria-label="Pedidos enviados" className="m-0 list-none divide-y divide-line rounded-xl border border-line p-0">
            {requests.map((request) => (
              <SignatureRequestItem key={request.id} request={request} />
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}

// The editor is opened with the signers as they stand when it opens.
function Editor({ store }: { store: SignaturesStore }) {
  const actions = store.getState();
  return (
    <SignatureFieldEditor
      signers={actions.editorSigners()}
      loadBytes={actions.loadBytes}
      onCancel={actions.closeEditor}
      onCommit={actions.commitEditor}
    />
  );
}
