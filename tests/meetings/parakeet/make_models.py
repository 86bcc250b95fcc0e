#!/usr/bin/python3
"""Writes small speech-model graphs with the tensor interface of the pinned Parakeet model.

The graphs compute nothing like speech; they make the decoded text a known function of the
audio, so the engine can be checked end to end:

* nemo128.onnx: 160-sample windows -> 128 features; feature 0 is the window's mean, feature 1
  its alternating-sign mean (+s0 -s1 +s2 ...).
* encoder-model.int8.onnx: 8 feature frames -> one frame of D values (1280 samples, 80 ms);
  value 0 is the block's mean c, value 1 its alternating-sign mean e.
* decoder_joint-model.int8.onnx: the token logits peak at blank_id - 1000 * c (so silence is the
  blank), the duration logits at 10 * e; when the previous token ("targets") equals the token of
  the frame the blank wins instead, so a frame emits its token once. State 1 follows the frame,
  state 2 counts the steps whose state was kept.

A block of the constant c plus e * (-1)^i therefore decodes to token blank_id - 1000c moving on
by round(10e) frames. Run with Debian's python3 (python3-onnx):
    make_models.py OUT_DIR [--width D] [--hidden H] [--vocab V] [--heavy] [--variant NAME]
The variants other than "normal" each break one thing a real model never breaks, for the
failure paths: see VARIANTS.
"""

import argparse
import os

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 17
WINDOW = 160  # samples per feature frame
SUBSAMPLING = 8  # feature frames per encoder frame
FEATURES = 128
DURATIONS = 5
LAYERS = 2

VARIANTS = {
    "normal": "the interface of the pinned model",
    "bad-state": "input_states_1 declared [-1, 1, H]",
    "no-features-lens": "the preprocessor names its second output otherwise",
    "no-encoded-lengths": "the encoder names its second output otherwise",
    "no-output-states-2": "the decoder/joint names its third output otherwise",
    "flat-state-output": "output_states_1 has two dimensions",
    "int64-targets": "the decoder/joint expects int64 targets",
}

WORDS = {
    0: "<unk>",
    1: "\u2581de",
    2: "ci",
    3: "são",
    4: "\u2581do",
    5: "\u2581juiz",
    6: "\u2581o",
    7: "\u2581pra",
    8: "zo",
    9: "\u2581re",
    10: "cur",
    11: "so",
    12: "\u2581a",
    13: "\u2581sen",
    14: "ten",
    15: "ça",
}


def const(name, array):
    return helper.make_node("Constant", [], [name], value=numpy_helper.from_array(np.asarray(array), name))


def save(graph, path):
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)], producer_name="norvalesk-tests")
    model.ir_version = 8
    onnx.checker.check_model(model)
    onnx.save(model, path)


def preprocessor(path, variant):
    lens = "features_length" if variant == "no-features-lens" else "features_lens"
    weights = np.zeros((FEATURES, 1, WINDOW), dtype=np.float32)
    weights[0, 0, :] = 1.0 / WINDOW
    weights[1, 0, :] = np.array([1.0 if i % 2 == 0 else -1.0 for i in range(WINDOW)], dtype=np.float32) / WINDOW
    rng = np.random.default_rng(1)
    weights[2:, 0, :] = rng.normal(0.0, 0.05, (FEATURES - 2, WINDOW)).astype(np.float32)
    nodes = [
        const("axes", np.array([1], dtype=np.int64)),
        const("window_w", weights),
        const("window", np.array([WINDOW], dtype=np.int64)),
        helper.make_node("Unsqueeze", ["waveforms", "axes"], ["signal"]),
        helper.make_node("Conv", ["signal", "window_w"], ["features"], strides=[WINDOW], kernel_shape=[WINDOW]),
        helper.make_node("Div", ["waveforms_lens", "window"], [lens]),
    ]
    graph = helper.make_graph(
        nodes,
        "preprocessor",
        [
            helper.make_tensor_value_info("waveforms", TensorProto.FLOAT, [1, "samples"]),
            helper.make_tensor_value_info("waveforms_lens", TensorProto.INT64, [1]),
        ],
        [
            helper.make_tensor_value_info("features", TensorProto.FLOAT, [1, FEATURES, "frames"]),
            helper.make_tensor_value_info(lens, TensorProto.INT64, [1]),
        ],
    )
    save(graph, path)


def encoder(path, width, heavy, variant):
    lengths = "lengths" if variant == "no-encoded-lengths" else "encoded_lengths"
    weights = np.zeros((width, FEATURES, SUBSAMPLING), dtype=np.float32)
    weights[0, 0, :] = 1.0 / SUBSAMPLING
    weights[1, 1, :] = 1.0 / SUBSAMPLING
    rng = np.random.default_rng(2)
    weights[2:, 2:, :] = rng.normal(0.0, 0.01, (width - 2, FEATURES - 2, SUBSAMPLING)).astype(np.float32)
    nodes = [
        const("sub_w", weights),
        const("sub", np.array([SUBSAMPLING], dtype=np.int64)),
        helper.make_node("Conv", ["audio_signal", "sub_w"], ["frames"], strides=[SUBSAMPLING],
                         kernel_shape=[SUBSAMPLING]),
        helper.make_node("Div", ["length", "sub"], [lengths]),
    ]
    if heavy:
        # Layers of the width of the real encoder, so a run costs what a modest encoder costs; they
        # reach the outputs only scaled by 1e-6, which leaves the decoded tokens as they are.
        nodes.append(helper.make_node("Transpose", ["frames"], ["rows"], perm=[0, 2, 1]))
        last = "rows"
        for layer in range(4):
            w = rng.normal(0.0, 1.0 / np.sqrt(width), (width, width)).astype(np.float32)
            nodes += [
                const(f"layer{layer}_w", w),
                helper.make_node("MatMul", [last, f"layer{layer}_w"], [f"layer{layer}_mm"]),
                helper.make_node("Tanh", [f"layer{layer}_mm"], [f"layer{layer}"]),
            ]
            last = f"layer{layer}"
        nodes += [
            const("tiny", np.array(1e-6, dtype=np.float32)),
            helper.make_node("Transpose", [last], ["deep"], perm=[0, 2, 1]),
            helper.make_node("Mul", ["deep", "tiny"], ["deep_small"]),
            helper.make_node("Add", ["frames", "deep_small"], ["outputs"]),
        ]
    else:
        nodes.append(helper.make_node("Identity", ["frames"], ["outputs"]))
    graph = helper.make_graph(
        nodes,
        "encoder",
        [
            helper.make_tensor_value_info("audio_signal", TensorProto.FLOAT, [1, FEATURES, "frames"]),
            helper.make_tensor_value_info("length", TensorProto.INT64, [1]),
        ],
        [
            helper.make_tensor_value_info("outputs", TensorProto.FLOAT, [1, width, "encoded"]),
            helper.make_tensor_value_info(lengths, TensorProto.INT64, [1]),
        ],
    )
    save(graph, path)


def decoder_joint(path, width, hidden, vocab, variant):
    blank = vocab - 1
    state_2_out = "output_states_b" if variant == "no-output-states-2" else "output_states_2"
    rng = np.random.default_rng(3)
    one_hot_blank = np.zeros((1, vocab), dtype=np.float32)
    one_hot_blank[0, blank] = 1.0
    nodes = [
        const("frame_shape", np.array([1, width], dtype=np.int64)),
        const("state_shape", np.array([LAYERS, hidden], dtype=np.int64)),
        const("hidden_shape", np.array([1, 1, hidden], dtype=np.int64)),
        const("logits_shape", np.array([1, 1, 1, vocab + DURATIONS], dtype=np.int64)),
        const("zero", np.array([0], dtype=np.int64)),
        const("one", np.array([1], dtype=np.int64)),
        const("two", np.array([2], dtype=np.int64)),
        const("token_ids", np.arange(vocab, dtype=np.float32).reshape(1, vocab)),
        const("duration_ids", np.arange(DURATIONS, dtype=np.float32).reshape(1, DURATIONS)),
        const("blank_f", np.array(float(blank), dtype=np.float32)),
        const("thousand", np.array(1000.0, dtype=np.float32)),
        const("ten", np.array(10.0, dtype=np.float32)),
        const("sharp", np.array(-100.0, dtype=np.float32)),
        const("bonus", np.array(1e7, dtype=np.float32)),
        const("blank_hot", one_hot_blank),
        const("unit", np.array(1.0, dtype=np.float32)),
        const("tiny", np.array(1e-6, dtype=np.float32)),
        const("enc_w", rng.normal(0.0, 1.0 / np.sqrt(width), (width, hidden)).astype(np.float32)),
        const("rec_w", rng.normal(0.0, 1.0 / np.sqrt(hidden), (hidden, 4 * hidden)).astype(np.float32)),
        const("back_w", rng.normal(0.0, 1.0 / np.sqrt(4 * hidden), (4 * hidden, hidden)).astype(np.float32)),
        const("out_w", rng.normal(0.0, 1.0 / np.sqrt(hidden), (hidden, vocab + DURATIONS)).astype(np.float32)),
        helper.make_node("Reshape", ["encoder_outputs", "frame_shape"], ["frame"]),
        helper.make_node("Slice", ["frame", "zero", "one", "one"], ["c"]),
        helper.make_node("Slice", ["frame", "one", "two", "one"], ["e"]),
        # Token logits: -(k - x)^2 with x = blank - 1000 c.
        helper.make_node("Mul", ["c", "thousand"], ["c1000"]),
        helper.make_node("Sub", ["blank_f", "c1000"], ["x"]),
        helper.make_node("Sub", ["token_ids", "x"], ["token_delta"]),
        helper.make_node("Mul", ["token_delta", "token_delta"], ["token_sq"]),
        helper.make_node("Neg", ["token_sq"], ["token_plain"]),
        # The blank wins when the previous token is this frame's token.
        helper.make_node("Cast", ["targets"], ["target_f"], to=TensorProto.FLOAT),
        helper.make_node("Sub", ["target_f", "x"], ["target_delta"]),
        helper.make_node("Mul", ["target_delta", "target_delta"], ["target_sq"]),
        helper.make_node("Mul", ["target_sq", "sharp"], ["target_exp_in"]),
        helper.make_node("Exp", ["target_exp_in"], ["same"]),
        helper.make_node("Mul", ["same", "bonus"], ["same_bonus"]),
        helper.make_node("Mul", ["blank_hot", "same_bonus"], ["blank_bonus"]),
        helper.make_node("Add", ["token_plain", "blank_bonus"], ["token_logits"]),
        # Duration logits: -(j - 10 e)^2.
        helper.make_node("Mul", ["e", "ten"], ["e10"]),
        helper.make_node("Sub", ["duration_ids", "e10"], ["duration_delta"]),
        helper.make_node("Mul", ["duration_delta", "duration_delta"], ["duration_sq"]),
        helper.make_node("Neg", ["duration_sq"], ["duration_logits"]),
        # A prediction network of the real width, reaching the logits only scaled by 1e-6.
        helper.make_node("MatMul", ["frame", "enc_w"], ["enc_proj"]),
        helper.make_node("Reshape", ["input_states_1", "state_shape"], ["state_rows"]),
        helper.make_node("MatMul", ["state_rows", "rec_w"], ["gates"]),
        helper.make_node("Tanh", ["gates"], ["gates_act"]),
        helper.make_node("MatMul", ["gates_act", "back_w"], ["pred_rows"]),
        helper.make_node("ReduceSum", ["pred_rows", "zero"], ["pred"], keepdims=1),
        helper.make_node("Add", ["enc_proj", "pred"], ["joint_in"]),
        helper.make_node("Tanh", ["joint_in"], ["hidden"]),
        helper.make_node("Relu", ["hidden"], ["hidden_relu"]),
        helper.make_node("MatMul", ["hidden_relu", "out_w"], ["joint_raw"]),
        helper.make_node("Mul", ["joint_raw", "tiny"], ["joint_small"]),
        helper.make_node("Concat", ["token_logits", "duration_logits"], ["logits_plain"], axis=1),
        helper.make_node("Add", ["logits_plain", "joint_small"], ["logits"]),
        helper.make_node("Reshape", ["logits", "logits_shape"], ["outputs"]),
        helper.make_node("Reshape", ["hidden", "hidden_shape"], ["hidden_3d"]),
        helper.make_node("Add", ["input_states_1", "hidden_3d"], ["state_1_sum"]),
        helper.make_node("Tanh", ["state_1_sum"], ["state_1_next"]),
        helper.make_node("Add", ["input_states_2", "unit"], [state_2_out]),
    ]
    if variant == "flat-state-output":
        nodes.append(helper.make_node("Reshape", ["state_1_next", "state_shape"], ["output_states_1"]))
        state_1_out_dims = [LAYERS, hidden]
    else:
        nodes.append(helper.make_node("Identity", ["state_1_next"], ["output_states_1"]))
        state_1_out_dims = [LAYERS, "batch", hidden]
    state_1_dims = ["layers", 1, hidden] if variant == "bad-state" else [LAYERS, "batch", hidden]
    targets_type = TensorProto.INT64 if variant == "int64-targets" else TensorProto.INT32
    graph = helper.make_graph(
        nodes,
        "decoder_joint",
        [
            helper.make_tensor_value_info("encoder_outputs", TensorProto.FLOAT, [1, width, 1]),
            helper.make_tensor_value_info("targets", targets_type, [1, 1]),
            helper.make_tensor_value_info("target_length", TensorProto.INT32, [1]),
            helper.make_tensor_value_info("input_states_1", TensorProto.FLOAT, state_1_dims),
            helper.make_tensor_value_info("input_states_2", TensorProto.FLOAT, [LAYERS, "batch", hidden]),
        ],
        [
            helper.make_tensor_value_info("outputs", TensorProto.FLOAT, [1, 1, 1, vocab + DURATIONS]),
            helper.make_tensor_value_info("output_states_1", TensorProto.FLOAT, state_1_out_dims),
            helper.make_tensor_value_info(state_2_out, TensorProto.FLOAT, [LAYERS, "batch", hidden]),
        ],
    )
    save(graph, path)


def vocabulary(path, vocab):
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        for token in range(vocab - 1):
            text = WORDS.get(token, "\u2581t" + str(token))
            out.write(f"{text} {token}\n")
        out.write(f"<blk> {vocab - 1}\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--width", type=int, default=16)
    parser.add_argument("--hidden", type=int, default=8)
    parser.add_argument("--vocab", type=int, default=1025)
    parser.add_argument("--heavy", action="store_true")
    parser.add_argument("--variant", choices=sorted(VARIANTS), default="normal")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    preprocessor(os.path.join(args.out, "nemo128.onnx"), args.variant)
    encoder(os.path.join(args.out, "encoder-model.int8.onnx"), args.width, args.heavy, args.variant)
    decoder_joint(os.path.join(args.out, "decoder_joint-model.int8.onnx"), args.width, args.hidden, args.vocab,
                  args.variant)
    vocabulary(os.path.join(args.out, "vocab.txt"), args.vocab)


if __name__ == "__main__":
    main()
