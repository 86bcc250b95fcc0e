// The office's logo from its profile, or the product mark when there is none or it fails to load.
import { useState } from 'react';
import { useOfficeProfile } from '../stores/context';

export const MARK_URL = '/norvalesk-mark.png';

export function OfficeLogo() {
  const logoUrl = useOfficeProfile()?.logoUrl ?? null;
  const [brokenUrl, setBrokenUrl] = useState<string | null>(null);
  const showLogo = logoUrl !== null && logoUrl !== '' && logoUrl !== brokenUrl;
  return (
    <span className="flex size-7 shrink-0 items-center justify-center overflow-hidden rounded-lg border border-sidebar-line bg-sidebar-raise">
      {showLogo ? (
        <img src={logoUrl} alt="Logo do escritório" className="size-full object-cover" onError={() => setBrokenUrl(logoUrl)} />
      ) : (
        <img src={MARK_URL} alt="Norvalesk" className="size-5 object-contain" />
      )}
    </span>
  );
}
