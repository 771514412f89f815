// The club colour table's fuzzy match on a table of the game's size: 66,000
// synthetic club names and lookups of 10-20 character names that match
// nothing, so every lookup searches the whole table. Prints the time per
// lookup with the cheap bounds (lengths, shared characters) and without them,
// and checks that both searches give the same answer.
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QString>
#include <cstdio>
#include <string>
#include <vector>

#include "prompt/club_db.h"

namespace {

const char* const PARTS[] = {"real",      "sporting", "athletic",  "dynamo", "united",  "city",      "rovers",
                             "wanderers", "olympic",  "racing",    "union",  "spartak", "lokomotiv", "borussia",
                             "inter",     "atletico", "deportivo", "young",  "boys",    "town",      "albion",
                             "county",    "santos",   "river",     "plate",  "estrela", "vitoria",   "stade",
                             "royal",     "standard", "slavia",    "legia",  "zenit",   "celtic"};
const char* const PLACES[] = {"madrid",  "lisboa",   "porto",  "bilbao", "kyiv",    "moscow",  "praha",  "warszawa",
                              "bern",    "lyon",     "reims",  "genk",   "brugge",  "milano",  "torino", "napoli",
                              "sevilla", "valencia", "leeds",  "derby",  "bristol", "hull",    "oslo",   "bergen",
                              "malmo",   "aarhus",   "zagreb", "split",  "sofia",   "plovdiv", "izmir",  "bursa",
                              "cairo",   "accra",    "lagos",  "dakar"};

std::string synthetic_name(QRandomGenerator& rng) {
    std::string name = PARTS[rng.bounded(int(std::size(PARTS)))];
    name += PLACES[rng.bounded(int(std::size(PLACES)))];
    if (rng.bounded(2) == 0) {
        name += PARTS[rng.bounded(int(std::size(PARTS)))];
    }
    // A number keeps names apart the way reserve and regional sides do.
    name += std::to_string(rng.bounded(1000));
    return name;
}

template <typename F>
double micros_per_call(int calls, F&& f) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < calls; ++i) {
        f(i);
    }
    return t.nsecsElapsed() / 1000.0 / calls;
}

}  // namespace

int main() {
    QRandomGenerator rng(66000);
    club_db::ClubIndex index;
    while (index.size() < 66000) {
        index._add(QString::fromStdString(synthetic_name(rng)), std::nullopt, QStringLiteral("#000000"), std::nullopt);
    }

    // Misses of 10-20 characters drawn from the same letters as the table.
    std::vector<std::string> misses;
    while (misses.size() < 40) {
        std::string key;
        const int length = rng.bounded(10, 21);
        while (int(key.size()) < length) {
            key += "aeiourstlnmcdbkp"[rng.bounded(16)];
        }
        if (!index._fuzzy_best(key, false)) {
            misses.push_back(key);
        }
    }

    bool same = true;
    for (const std::string& key : misses) {
        same = same && index._fuzzy_best(key, true) == index._fuzzy_best(key, false);
    }
    const int n = int(misses.size());
    const double pruned = micros_per_call(n * 25, [&](int i) { (void)index._fuzzy_best(misses[i % n], true); });
    const double full = micros_per_call(n, [&](int i) { (void)index._fuzzy_best(misses[i % n], false); });
    // A near name that is accepted, for comparison with a miss.
    const double near = micros_per_call(n * 25, [&](int) { (void)index._fuzzy_best("sportinglisboa12", true); });

    std::printf("club table: %zu keys, %d fuzzy misses of 10-20 characters\n", index.size(), n);
    std::printf("fuzzy miss, pruned:   %10.1f us per lookup\n", pruned);
    std::printf("fuzzy miss, unpruned: %10.1f us per lookup\n", full);
    std::printf("near name, pruned:    %10.1f us per lookup\n", near);
    std::printf("unpruned / pruned:    %10.1f x\n", full / pruned);
    std::printf("pruned results identical to unpruned: %s\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}
