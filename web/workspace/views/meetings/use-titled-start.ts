// Starting a recording under the title typed beside the start button.
import { useState } from 'react';
import { useMeetings } from '../../stores/context';

export function useTitledStart() {
  const start = useMeetings((state) => state.start);
  const [title, setTitle] = useState('');
  // The typed title stays when the start fails, so a retry needs no retyping.
  const begin = async () => {
    if (await start(title)) setTitle('');
  };
  return { title, setTitle, begin };
}
