// The waiting screen while the sign-in or the profile is being restored.
export function RestoringScreen() {
  return (
    <main className="flex h-full items-center justify-center bg-canvas" role="status">
      <div className="flex items-center gap-3 text-[13px] text-sidebar-muted">
        <span className="relative flex size-2.5" aria-hidden="true">
          <span className="absolute inline-flex size-full animate-ping rounded-full bg-primary-400 opacity-60" />
          <span className="relative inline-flex size-2.5 rounded-full bg-primary-500" />
        </span>
        Restaurando a sessão…
      </div>
    </main>
  );
}
