#pragma once

#include <QString>

namespace kestrelink {

// What an nftables ruleset file (nftables.conf's syntax) says about incoming connections: the first
// chain hooked on input that drops or rejects what its rules do not accept, by its policy or by a
// rule of its own. Only what the file spells out is read; included files are not followed.
class NftablesRuleset {
public:
    static NftablesRuleset parse(const QString &text);

    // True when an input chain of IPv4 traffic (family ip or inet) drops or rejects some incoming
    // connections.
    bool blocksInput() const { return _blocksInput; }
    // Where: "inet", "filter", "input" for Debian's own file. Empty when a name is not a plain
    // identifier: such names are never put into a command line offered to the user.
    const QString &family() const { return _family; }
    const QString &table() const { return _table; }
    const QString &chain() const { return _chain; }

private:
    bool _blocksInput = false;
    QString _family;
    QString _table;
    QString _chain;
};

} // namespace kestrelink
