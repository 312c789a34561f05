/*
 * Builds and frees the context's shared lists. CreateStartupLists makes the lists that start-up
 * needs first, and InitScrollBuffer adds the import lines and the RRN tables. ReleaseScrollBuffer
 * runs only after SharedListsCreated has been set, and it frees all of them.
 */
#include "core/program_context.h"

namespace quorlen {

void CreateStartupLists(ProgramContext& ctx) {
  SharedLists& l = ctx.lists;
  for (auto* list : {&l.MnemFromList, &l.MnemToList, &l.SendMsgQueue}) {
    *list = std::make_unique<StringList>();
  }
}

void InitScrollBuffer(ProgramContext& ctx) {
  Guarded(ctx.state, "InitScrollBuffer", [&] {
    SharedLists& l = ctx.lists;
    l.ImportLines = std::make_unique<TThreadStringList>();
    AllocateRrnTables(ctx.tables);
    ctx.state.SharedListsCreated = true;
  });
}

void ReleaseScrollBuffer(ProgramContext& ctx) {
  if (!ctx.state.SharedListsCreated) return;
  Guarded(ctx.state, "ReleaseScrollBuffer", [&] {
    SharedLists& l = ctx.lists;
    // The start-up lists are freed here too, although CreateStartupLists made them before
    // InitScrollBuffer ran.
    for (auto* list : {&l.SendMsgQueue, &l.MnemFromList, &l.MnemToList}) list->reset();
    ReleaseRrnTables(ctx.tables);
    l.ImportLines.reset();
  });
  ctx.state.SharedListsCreated = false;
}

}  // namespace quorlen
