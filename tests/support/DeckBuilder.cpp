#include "DeckBuilder.h"

void create_work_areas(Machine& m) {
    m.Morvel.create_trays();
    m.Morvel.create_tubes();
    m.Morvel.create_single_places();
}

void create_programmer_sites(Machine& m) { m.Morvel.create_programmer_sites(); }
