// Repeated reads of a status: one request at a time, the next timer set only after the answer,
// and an answer that arrives after a stop or a restart is dropped, so a slow older answer can
// never undo a newer one.
interface PollerOptions<T> {
  intervalMs: number;
  read(): Promise<T>;
  /** Applies an answer; false ends the polling. */
  onAnswer(answer: T): boolean;
  /** Handles a failed read; false ends the polling (a failure that is ignored returns true). */
  onFailure(error: unknown): boolean;
}

interface Poller {
  /** Starts over: a poll already running is stopped first. */
  start(): void;
  stop(): void;
  readonly running: boolean;
}

export function createPoller<T>(options: PollerOptions<T>): Poller {
  let generation = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let running = false;

  const stop = () => {
    generation += 1;
    running = false;
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  const schedule = (mine: number) => {
    timer = setTimeout(() => {
      timer = null;
      void tick(mine);
    }, options.intervalMs);
  };

  const tick = async (mine: number) => {
    let goOn: boolean;
    try {
      const answer = await options.read();
      if (mine !== generation) return;
      goOn = options.onAnswer(answer);
    } catch (error) {
      if (mine !== generation) return;
      goOn = options.onFailure(error);
    }
    if (mine !== generation) return;
    if (goOn) schedule(mine);
    else stop();
  };

  return {
    start() {
      stop();
      running = true;
      schedule(generation);
    },
    stop,
    get running() {
      return running;
    },
  };
}
