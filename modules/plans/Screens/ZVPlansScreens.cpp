#include "modules/plans/Screens/ZVPlansScreens.h"

#include "modules/plans/Screens/KBPlanRecordViewController.h"

void ZVPlansScreens::install() {
    kb_plans::installRecordScreen();
}
