#pragma once

namespace plocktorn::devserver {

class Store;

// Fills a new database with the demo household. Deterministic apart from the
// random salts of the password hashes.
void seedDatabase(Store &store);

} // namespace plocktorn::devserver
