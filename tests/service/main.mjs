// Starts the stand-in on 127.0.0.1:$PORT (0 or unset: a free port) and prints the port first.
// $BASE_PATH (e.g. "/api") puts the whole service, chat included, under that path;
// $NORVALESK_STAND_IN_SEED=office starts from the small office of local runs.
import { startStandIn } from './stand-in.mjs';

const requested = Number.parseInt(process.env.PORT ?? '0', 10);
const service = await startStandIn({ port: Number.isInteger(requested) ? requested : 0, basePath: process.env.BASE_PATH ?? '', seed: process.env.NORVALESK_STAND_IN_SEED });
process.stdout.write(`${service.port}\n`);
const stop = () => service.close().then(() => process.exit(0));
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
