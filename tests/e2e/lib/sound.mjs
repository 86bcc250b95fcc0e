// The private sound server of scripts/test-env --pulse, kept busy.
import { spawn } from 'node:child_process';

// Idle null sinks are slow to deliver a record stream's first data; silence keeps them running.
// Answers the function that stops it.
export function startSilence() {
  const feeders = [
    ['-d', 'micfeed', '--rate=16000', '--channels=1'],
    ['-d', 'spk', '--rate=48000', '--channels=2'],
  ].map((args) =>
    spawn('pacat', ['-p', ...args, '--latency-msec=20', '--format=s16le', '/dev/zero'], { stdio: 'ignore' }),
  );
  return () => {
    for (const feeder of feeders) feeder.kill('SIGTERM');
  };
}
