// Leaving the workspace for the access page; a replacement, so the workspace leaves no history entry.
export function openLoginPage(): void {
  window.location.replace('./login.html');
}
