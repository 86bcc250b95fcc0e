// The waiting screen while the sign-in or the profile is being restored.
export function RestoringScreen() {
  return (
    <main className="flex h-full items-center justify-center bg-canvas" role="status">
      <div className="flex items-center gap-3 text-[13px] text-sidebar-muted">
        <span aria-hidden="true" className="inline-flex size-2.5 status-pulse rounded-full bg-primary-500" />
        Restaurando a sessão…
      </div>
    </main>
  );
}
