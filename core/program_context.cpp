#include "core/program_context.h"

namespace quorlen {

void CreateStartupLists(ProgramContext& ctx) {
  SharedLists& l = ctx.lists;
  for (auto* list : {&l.TriggerList, &l.MnemFromList, &l.MnemToList, &l.AccessList, &l.SendMsgQueue,
                     &l.Cmd7703List}) {
    *list = std::make_unique<StringList>();
  }
  l.ServerQueue = std::make_unique<TThreadStringList>();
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
    for (auto* list :
         {&l.SendMsgQueue, &l.TriggerList, &l.AccessList, &l.MnemFromList, &l.MnemToList}) {
      list->reset();
    }
    l.ServerQueue.reset();
    ReleaseRrnTables(ctx.tables);
    l.ImportLines.reset();
  });
  ctx.state.SharedListsCreated = false;
}

}  // namespace quorlen
