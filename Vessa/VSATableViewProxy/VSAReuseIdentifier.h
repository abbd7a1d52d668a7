#pragma once
// Reuse identifiers derived from view models: the view model's own
// reuseIdentifier when it answers one, else its class name with every
// "ViewModelImpl" and then every "ViewModel" removed; rows (cells and
// items) also end in "Cell". The list proxies' class operations use these.
#include <string>

#include "Core/NSObject.h"

// FriendRowViewModel → FriendRowCell; ItemCellViewModel → ItemCell. An
// answered empty identifier stays empty (no class-name fallback).
std::string vsa_reuseIdentifierFromCellViewModel(const Ref<NSObject>& viewModel);
// GroupHeaderViewModel → GroupHeader (no suffix rule).
std::string vsa_reuseIdentifierFromReuseViewViewModel(const Ref<NSObject>& viewModel);
