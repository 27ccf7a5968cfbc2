#!/usr/bin/python3
"""Trains Velk's evaluation network on "FEN;score;result" lines (velk --datagen) and exports the
quantised file.

  tools/nnue/train.py --data /work/nnue-data/*.txt --cache /work/nnue-data/cache \\
      --out data/velk.nnue [--hidden 256] [--epochs 10] [--lambda 0.7] [--threads 4]
  tools/nnue/train.py --export CHECKPOINT --out FILE      (a saved float model, quantised again)

Layout: 768 inputs per perspective, one hidden layer of H shared by both perspectives with a
clipped ReLU (0..1), the side to move's half first, one output y with centipawns = 400 * y.
Loss: mean squared error between sigmoid(y) and lambda * sigmoid(score / 400) + (1 - lambda) *
result, score and result from the side to move's view.

The text is parsed once into numpy chunks in the cache folder, one per stretch of a data file:
a file that has grown since is parsed from where its last chunk ended.
"""

import argparse
import glob
import math
import multiprocessing
import os
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from nnue_file import INPUTS, MAX_FEATURES, PAD, QA, QB, Network, black_index, fen_features  # noqa: E402

# Weights stay where their integer forms cannot overflow: 32 feature rows and the bias of
# |w| * QA each fit int16, and out weights * QB * QA * 2H fit int32.
CLIP = 1.98


# ---------------------------------------------------------------- parsing into the cache


def parse_lines(lines):
    """Arrays (features [n, 32] uint16, stm uint8, score int16, result2 uint8) of text lines;
    a line that does not parse is skipped and counted."""
    n = len(lines)
    feats = np.full((n, MAX_FEATURES), PAD, dtype=np.uint16)
    stm = np.zeros(n, dtype=np.uint8)
    score = np.zeros(n, dtype=np.int16)
    result2 = np.zeros(n, dtype=np.uint8)
    kept = bad = 0
    for line in lines:
        parts = line.split(";")
        try:
            if len(parts) != 3:
                raise ValueError
            f, side = fen_features(parts[0])
            s = int(parts[1])
            r = {"1": 2, "0.5": 1, "0": 0}[parts[2].strip()]
        except (ValueError, KeyError):
            bad += 1
            continue
        feats[kept, :len(f)] = f
        stm[kept] = side
        score[kept] = max(-32000, min(32000, s))
        result2[kept] = r
        kept += 1
    return feats[:kept], stm[:kept], score[:kept], result2[:kept], bad


def parse_text(text, workers):
    lines = text.splitlines()
    if not lines:
        return None
    step = max(1, (len(lines) + workers * 4 - 1) // (workers * 4))
    pieces = [lines[i:i + step] for i in range(0, len(lines), step)]
    with multiprocessing.Pool(workers) as pool:
        parts = pool.map(parse_lines, pieces)
    bad = sum(p[4] for p in parts)
    return tuple(np.concatenate([p[i] for p in parts]) for i in range(4)) + (bad,)


def chunk_names(cache, data_file):
    """(start, end, path) of the chunks of one data file, in order."""
    base = os.path.basename(data_file)
    out = []
    for path in glob.glob(os.path.join(cache, base + ".*-*.npz")):
        span = path[len(os.path.join(cache, base)) + 1:-4]
        start, end = span.split("-")
        out.append((int(start), int(end), path))
    return sorted(out)


def update_cache(cache, data_file, workers):
    """Parses what the file has beyond its last chunk (complete lines only)."""
    os.makedirs(cache, exist_ok=True)
    chunks = chunk_names(cache, data_file)
    size = os.path.getsize(data_file)
    done = chunks[-1][1] if chunks else 0
    if done > size:  # the file was replaced: start over
        for _, _, path in chunks:
            os.remove(path)
        done = 0
    with open(data_file, "rb") as f:
        f.seek(done)
        raw = f.read()
    end = raw.rfind(b"\n") + 1
    if end == 0:
        return
    parsed = parse_text(raw[:end].decode("utf-8", "replace"), workers)
    if parsed is None:
        return
    feats, stm, score, result2, bad = parsed
    path = os.path.join(cache, "%s.%d-%d.npz" % (os.path.basename(data_file), done, done + end))
    tmp = path + ".tmp.npz"
    np.savez(tmp, feats=feats, stm=stm, score=score, result2=result2)
    os.replace(tmp, path)
    print("cached %s: %d positions from bytes %d-%d%s" % (
        data_file, len(stm), done, done + end, ", %d bad lines skipped" % bad if bad else ""))


def load_cache(cache, data_files):
    arrays = {k: [] for k in ("feats", "stm", "score", "result2")}
    for data_file in data_files:
        for _, _, path in chunk_names(cache, data_file):
            with np.load(path) as z:
                for k in arrays:
                    arrays[k].append(z[k])
    if not arrays["stm"]:
        return None
    return {k: np.concatenate(v) for k, v in arrays.items()}


# ---------------------------------------------------------------- the model


def build_model(torch, hidden):
    nn = torch.nn

    class Net(nn.Module):
        def __init__(self):
            super().__init__()
            # Row PAD is the padding index: it stays zero and pads each position to 32 features.
            self.ft = nn.EmbeddingBag(INPUTS + 1, hidden, mode="sum", padding_idx=PAD)
            self.ft_bias = nn.Parameter(torch.zeros(hidden))
            self.out = nn.Linear(2 * hidden, 1)
            with torch.no_grad():
                self.ft.weight.normal_(0.0, 0.05)
                self.ft.weight[PAD].zero_()
                self.ft_bias.fill_(0.25)
                self.out.weight.normal_(0.0, 0.05)
                self.out.bias.zero_()

        def forward(self, us, them):
            a = torch.clamp(self.ft(us) + self.ft_bias, 0.0, 1.0)
            b = torch.clamp(self.ft(them) + self.ft_bias, 0.0, 1.0)
            return self.out(torch.cat([a, b], dim=1)).squeeze(1)

        def clip(self):
            with torch.no_grad():
                self.ft.weight.clamp_(-CLIP, CLIP)
                self.ft_bias.clamp_(-CLIP, CLIP)
                self.out.weight.clamp_(-CLIP, CLIP)

    return Net()


def flip_table():
    """black_index as a lookup table, PAD mapped to itself."""
    return np.array([black_index(i) for i in range(INPUTS)] + [PAD], dtype=np.int64)


def prepare(torch, data, flip_np, lam):
    """Both perspectives' feature lists, side to move's first, and the targets, as tensors: a
    batch is then only rows picked out of them."""
    feats = data["feats"].astype(np.int32)
    black = flip_np.astype(np.int32)[feats]
    white_to_move = (data["stm"] == 0)[:, None]
    score = data["score"].astype(np.float32)
    result = data["result2"].astype(np.float32) / 2.0
    target = lam / (1.0 + np.exp(-score / 400.0)) + (1.0 - lam) * result
    return {"us": torch.from_numpy(np.where(white_to_move, feats, black)),
            "them": torch.from_numpy(np.where(white_to_move, black, feats)),
            "target": torch.from_numpy(target.astype(np.float32))}


def batch_inputs(torch, tensors, idx):
    i = torch.from_numpy(np.asarray(idx, dtype=np.int64))
    return tensors["us"].index_select(0, i), tensors["them"].index_select(0, i)


def batch_targets(torch, tensors, idx):
    return tensors["target"].index_select(0, torch.from_numpy(np.asarray(idx, dtype=np.int64)))


def evaluate_loss(torch, model, tensors, idx, batch):
    model.eval()
    total = 0.0
    with torch.no_grad():
        for i in range(0, len(idx), batch):
            b = idx[i:i + batch]
            us, them = batch_inputs(torch, tensors, b)
            pred = torch.sigmoid(model(us, them))
            total += float(((pred - batch_targets(torch, tensors, b)) ** 2).sum())
    model.train()
    return total / max(1, len(idx))


# ---------------------------------------------------------------- quantisation


def quantise(model, description, mean_act=None):
    """The integer network. Rounding the out weights to steps of 1 / QB shifts every score by
    about the same amount (the activations are all positive, many nearly constant): given the
    mean activations [2H] of sample positions, the out bias takes that shift back."""
    ft_w = model.ft.weight.detach().numpy()[:INPUTS]
    ft_b = model.ft_bias.detach().numpy()
    out_w = np.clip(model.out.weight.detach().numpy().astype(np.float64), -CLIP, CLIP)
    out_b = model.out.bias.detach().numpy().astype(np.float64)
    out_q = np.round(out_w * QB)
    if mean_act is not None:
        out_b = out_b + (out_w - out_q / QB) @ mean_act
    return Network(
        np.round(np.clip(ft_w, -CLIP, CLIP) * QA),
        np.round(np.clip(ft_b, -CLIP, CLIP) * QA),
        out_q,
        np.round(out_b * QA * QB),
        description)


def mean_activations(torch, model, us, them):
    with torch.no_grad():
        a = torch.clamp(model.ft(us) + model.ft_bias, 0.0, 1.0)
        b = torch.clamp(model.ft(them) + model.ft_bias, 0.0, 1.0)
        return torch.cat([a, b], dim=1).mean(dim=0).double().numpy()


def integer_eval(net, data, idx, flip_np):
    """The engine's integer centipawns for positions idx (vectorised), side to move's view."""
    feats = data["feats"][idx].astype(np.int64)
    stm = data["stm"][idx].astype(bool)
    w = np.vstack([np.array(net.ft_weight, np.int64), np.zeros((1, net.hidden), np.int64)])
    bias = np.array(net.ft_bias, np.int64)
    acc_w = w[feats].sum(axis=1) + bias
    acc_b = w[flip_np[feats]].sum(axis=1) + bias
    act_w, act_b = np.clip(acc_w, 0, QA), np.clip(acc_b, 0, QA)
    us = np.where(stm[:, None], act_b, act_w)
    them = np.where(stm[:, None], act_w, act_b)
    ow = np.array(net.out_weight[0], np.int64)
    h = net.hidden
    out = us @ ow[:h] + them @ ow[h:] + int(net.out_bias[0])
    cp = np.abs(out * 400) // (QA * QB)
    return np.where(out < 0, -cp, cp)


def write_network(net, path):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(net.to_bytes())
    os.replace(tmp, path)


# ---------------------------------------------------------------- main


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--data", nargs="*", default=[], help="datagen text files")
    ap.add_argument("--cache", default="nnue-cache", help="folder of the parsed chunks")
    ap.add_argument("--out", required=True, help="network file to write")
    ap.add_argument("--checkpoint", help="where to save the float model (default OUT.pt)")
    ap.add_argument("--export", metavar="CHECKPOINT", help="only quantise a saved float model")
    ap.add_argument("--hidden", type=int, default=256)
    ap.add_argument("--epochs", type=int, default=10)
    ap.add_argument("--batch", type=int, default=8192)
    ap.add_argument("--lr", type=float, default=2e-3)
    ap.add_argument("--lambda", dest="lam", type=float, default=0.7,
                    help="weight of the search score against the game result")
    ap.add_argument("--settle", type=float, default=0.5,
                    help="epochs of training after the out weights are rounded")
    ap.add_argument("--validation", type=float, default=0.02, help="fraction held out")
    ap.add_argument("--limit", type=int, default=0, help="use at most this many positions")
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--time-limit", type=float, default=0,
                    help="minutes of training at most (the learning rate decays to fit)")
    ap.add_argument("--note", default="", help="added to the description")
    args = ap.parse_args()

    import torch

    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)

    if args.export:
        saved = torch.load(args.export)
        model = build_model(torch, saved["hidden"])
        model.load_state_dict(saved["state"])
        net = quantise(model, saved["description"], saved.get("mean_act"))
        write_network(net, args.out)
        print("wrote %s (%d bytes)" % (args.out, len(net.to_bytes())))
        return 0

    if not args.data:
        ap.error("--data names no file")
    t0 = time.time()
    for data_file in args.data:
        update_cache(args.cache, data_file, args.threads)
    data = load_cache(args.cache, args.data)
    if data is None:
        print("no positions in %s" % " ".join(args.data), file=sys.stderr)
        return 1
    n = len(data["stm"])
    rng = np.random.default_rng(args.seed)
    order = rng.permutation(n)
    if args.limit and args.limit < n:
        order = order[:args.limit]
    n_val = max(1, int(len(order) * args.validation))
    val_idx, train_idx = np.sort(order[:n_val]), order[n_val:]
    parse_secs = time.time() - t0
    print("%d positions (%d training, %d validation), loaded in %.0f s" % (
        len(order), len(train_idx), n_val, parse_secs))

    flip_np = flip_table()
    tensors = prepare(torch, data, flip_np, args.lam)
    model = build_model(torch, args.hidden)
    opt = torch.optim.Adam(model.parameters(), lr=args.lr)
    steps_per_epoch = (len(train_idx) + args.batch - 1) // args.batch
    total_steps = args.epochs * steps_per_epoch
    limit = args.time_limit * 60

    def learning_rate(step, elapsed):
        # Cosine from lr down to lr / 20 over the epochs, or over the time limit when that comes
        # first: a run stopped by the clock still ends on the small steps.
        done = step / total_steps
        if limit:
            done = max(done, elapsed / limit)
        return args.lr * (0.05 + 0.95 * 0.5 * (1 + math.cos(math.pi * min(1.0, done))))

    t1 = time.time()
    history = []
    epochs_done = 0
    step = 0
    out_of_time = False
    for epoch in range(args.epochs):
        perm = rng.permutation(train_idx)
        total = 0.0
        seen = 0
        for i in range(0, len(perm), args.batch):
            elapsed = time.time() - t1
            if limit and elapsed >= limit:
                out_of_time = True
                break
            for group in opt.param_groups:
                group["lr"] = learning_rate(step, elapsed)
            b = np.sort(perm[i:i + args.batch])
            us, them = batch_inputs(torch, tensors, b)
            target = batch_targets(torch, tensors, b)
            loss = ((torch.sigmoid(model(us, them)) - target) ** 2).mean()
            opt.zero_grad()
            loss.backward()
            opt.step()
            model.clip()
            step += 1
            total += float(loss) * len(b)
            seen += len(b)
        if seen == 0:
            break
        val = evaluate_loss(torch, model, tensors, val_idx, args.batch)
        epochs_done = epoch + 1 if not out_of_time else epoch + seen / len(perm)
        history.append((epochs_done, total / seen, val))
        print("epoch %.2f: training loss %.6f, validation loss %.6f, %.0f s" % (
            epochs_done, total / seen, val, time.time() - t1), flush=True)
        if out_of_time:
            print("time limit reached")
            break

    # The out weights on their integer steps, then more training of the rest so that the
    # feature layer and the out bias make up for the rounding.
    tune_steps = int(steps_per_epoch * args.settle)
    if tune_steps:
        with torch.no_grad():
            model.out.weight.copy_(torch.round(model.out.weight * QB) / QB)
        model.out.weight.requires_grad_(False)
        params = [p for p in model.parameters() if p.requires_grad]
        tune = torch.optim.Adam(params, lr=args.lr * 0.05)
        perm = rng.permutation(train_idx)
        for i in range(tune_steps):
            b = np.sort(perm[(i * args.batch) % len(perm):][:args.batch])
            us, them = batch_inputs(torch, tensors, b)
            loss = ((torch.sigmoid(model(us, them)) - batch_targets(torch, tensors, b)) ** 2).mean()
            tune.zero_grad()
            loss.backward()
            tune.step()
            model.clip()
        val = evaluate_loss(torch, model, tensors, val_idx, args.batch)
        history.append((epochs_done, history[-1][1], val))
        print("out weights rounded, %d more steps: validation loss %.6f, %.0f s" % (
            tune_steps, val, time.time() - t1), flush=True)
    train_secs = time.time() - t1

    # The bias correction from training positions, the check against the float net on held-out
    # ones.
    us, them = batch_inputs(torch, tensors, np.sort(train_idx[:50000]))
    mean_act = mean_activations(torch, model, us, them)
    net = quantise(model, "", mean_act)
    sample = val_idx[:20000]
    us, them = batch_inputs(torch, tensors, sample)
    with torch.no_grad():
        float_cp = (model(us, them) * 400).numpy()
    int_cp = integer_eval(net, data, sample, flip_np)
    diff = np.abs(int_cp - float_cp)
    # How the net's scale compares with the search scores it learnt from (the result's share
    # of the target stretches it): the least-squares slope through zero.
    search_cp = data["score"][sample].astype(np.float64)
    slope = float(np.dot(int_cp, search_cp) / max(1.0, np.dot(search_cp, search_cp)))
    base_val = float(np.mean((data["result2"][val_idx] / 2.0 * (1 - args.lam) + args.lam * (
        1 / (1 + np.exp(-data["score"][val_idx] / 400.0))) - 0.5) ** 2))

    description = (
        "Velk network 768x2-%d-1, trained %s by tools/nnue/train.py on %d self-play positions "
        "(velk --datagen, FEN;score;result) from %s; %d for validation; lambda %.2f, "
        "%.2f epochs of batch %d, Adam lr %g cosine, then %g with the out weights rounded; training loss %.6f, validation loss %.6f "
        "(a constant 0.5 scores %.6f); %.0f s training on %d threads; quantised |cp| "
        "difference to the float net mean %.2f, max %.0f; net score / search score %.2f.%s" % (
            args.hidden, time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), len(order),
            ", ".join(os.path.basename(d) for d in args.data), n_val, args.lam, epochs_done,
            args.batch, args.lr, args.settle, history[-1][1], history[-1][2], base_val, train_secs, args.threads,
            float(diff.mean()), float(diff.max()), slope, (" " + args.note) if args.note else ""))
    net.description = description
    write_network(net, args.out)
    checkpoint = args.checkpoint or args.out + ".pt"
    torch.save({"hidden": args.hidden, "state": model.state_dict(), "description": description,
                "mean_act": mean_act}, checkpoint)
    print(description)
    print("wrote %s and %s" % (args.out, checkpoint))
    return 0


if __name__ == "__main__":
    sys.exit(main())
