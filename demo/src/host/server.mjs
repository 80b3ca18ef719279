// The demo desk host: the host double on 127.0.0.1:7461 with demo data, so
// that the application started with TALVERN_ROOT=demo/ finds a studio host.
import demo from "../../../tests/desk-host/seeds/demo.mjs";
import { DEFAULT_PORT, main } from "../../../tests/desk-host/server.mjs";

main(process.argv.slice(2), {
  port: DEFAULT_PORT,
  host: "127.0.0.1",
  seed: demo,
}).catch((err) => {
  console.error(`demo host: ${err.message}`);
  process.exit(1);
});
