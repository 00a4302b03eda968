#!/usr/bin/env python3
"""The quality of ALIASES's list against the truth of a -variants sample:
alias_quality.py NAME.TRUTH NAMESUB.NEW

Prints "precision P recall R" by games. Of the games whose name the list
changes, precision is the share changed into a spelling of the same player;
of the games under a spelling other than their player's most used one,
recall is the share changed into a spelling of that player. Each line of
the list changes exactly its variant (ALIASES checks that it does), so a
spelling's games are changed when the list has a line for it."""

import sys


def read_truth(path):
    player_of, games_of = {}, {}
    with open(path, "rb") as f:
        for line in f:
            player, games, spelling = line.rstrip(b"\n").split(b"\t", 2)
            player_of[spelling] = int(player)
            games_of[spelling] = int(games)
    return player_of, games_of


def read_list(path):
    changes = {}
    with open(path, "rb") as f:
        for line in f:
            parts = line.rstrip(b"\r\n").split(b'"')
            if len(parts) == 5:
                changes[parts[1]] = parts[3]
    return changes


def quality(truth_path, list_path):
    player_of, games_of = read_truth(truth_path)
    changes = read_list(list_path)
    most_used = {}
    for spelling, player in player_of.items():
        if games_of[spelling] > most_used.get(player, (0, b""))[0]:
            most_used[player] = (games_of[spelling], spelling)
    changed = right = 0
    for variant, kept in changes.items():
        games = games_of.get(variant, 0)
        changed += games
        if player_of.get(kept) == player_of.get(variant):
            right += games
    to_find = found = 0
    for spelling, player in player_of.items():
        if spelling == most_used[player][1]:
            continue
        to_find += games_of[spelling]
        kept = changes.get(spelling)
        if kept is not None and player_of.get(kept) == player:
            found += games_of[spelling]
    precision = right / changed if changed else 1.0
    recall = found / to_find if to_find else 1.0
    return precision, recall


if __name__ == "__main__":
    p, r = quality(sys.argv[1], sys.argv[2])
    print("precision %.4f recall %.4f" % (p, r))
