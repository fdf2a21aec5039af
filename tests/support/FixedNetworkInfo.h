#pragma once

#include "platform/NetworkInfo.h"

#include <optional>

// Test double: reports a fixed list, or fails with a NetworkError of the given text.
class FixedNetworkInfo : public NetworkInfo {
public:
    explicit FixedNetworkInfo(QStringList types = {QStringLiteral("ethernet")}) : types(std::move(types)) {}
    QCoro::Task<QStringList> activeConnectionTypes() override;

    QStringList types;
    std::optional<QString> failure;
    int calls = 0;
};
