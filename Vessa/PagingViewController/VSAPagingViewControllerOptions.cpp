#include "Vessa/PagingViewController/VSAPagingViewControllerOptions.h"
