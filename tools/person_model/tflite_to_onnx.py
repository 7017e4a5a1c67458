#!/usr/bin/python3
"""Converts a small TensorFlow Lite convolutional model into an ONNX model that OpenCV's DNN
module reads (opset 14, NCHW layout, constant weights folded into initializers).

    tflite_to_onnx.py MODEL.tflite OUT.onnx [--check OUT.check]

--check also writes a fixed input and the graph's output for it, evaluated directly from the
TensorFlow Lite graph with NumPy (tflite_reference.py); a test runs the ONNX model on that input
and compares. The check file is little-endian: the 8 bytes "ZVCHECK1", height and width
(uint32), the input (height x width x 3 float32, RGB in 0...1, rows from the top) and the
output (height x width float32).
"""

import argparse
import os
import struct
import sys
import tempfile

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tflite_reader import Graph, ModelError, read_model  # noqa: E402
from tflite_reference import (evaluate, parse_transpose_options, same_pads,  # noqa: E402
                              transpose_pads)

OPSET = 14
INPUT_NAME = "image"
OUTPUT_NAME = "mask"


class _Builder:
    def __init__(self, graph: Graph):
        self.g = graph
        self.nodes = []
        self.initializers = []
        self.constants = {}  # tensor index -> float32/int array (TensorFlow Lite layout)
        self.names = {}
        for t in graph.tensors:
            if t.data is not None:
                self.constants[t.index] = t.data
        self.names[graph.inputs[0]] = INPUT_NAME
        self.names[graph.outputs[0]] = OUTPUT_NAME
        self.counter = 0

    def name(self, index):
        return self.names.setdefault(index, f"t{index}")

    def fresh(self, stem):
        self.counter += 1
        return f"{stem}_{self.counter}"

    def initializer(self, array, stem):
        name = self.fresh(stem)
        self.initializers.append(numpy_helper.from_array(np.ascontiguousarray(array), name))
        return name

    def constant(self, index):
        if index not in self.constants:
            raise ModelError(f"tensor {index} should be constant")
        return self.constants[index]

    def node(self, op, inputs, outputs, **attrs):
        self.nodes.append(helper.make_node(op, inputs, outputs, name=self.fresh(op), **attrs))

    def activation(self, value, fused, out):
        """Applies a fused activation to `value`, writing `out`."""
        if fused == "RELU":
            self.node("Relu", [value], [out])
        elif fused == "RELU6":
            self.node("Clip", [value, self.initializer(np.float32(0), "lo"),
                               self.initializer(np.float32(6), "hi")], [out])
        else:
            raise ModelError(f"unsupported fused activation {fused}")

    def conv(self, op, depthwise):
        x, w_i, b_i = op.inputs[0], op.inputs[1], op.inputs[2] if len(op.inputs) > 2 else -1
        w = self.constant(w_i).astype(np.float32)
        in_shape = self.g.tensors[x].shape
        o = op.options
        if depthwise:
            # (1, kh, kw, C*m) -> (C*m, 1, kh, kw), one group per input channel
            onnx_w = w.transpose(3, 0, 1, 2)
            group = in_shape[3]
        else:
            onnx_w = w.transpose(0, 3, 1, 2)  # OHWI -> OIHW
            group = 1
        kh, kw = onnx_w.shape[2], onnx_w.shape[3]
        # TensorFlow's SAME puts an odd pixel of padding after, as ONNX's SAME_UPPER does. Said
        # that way rather than as explicit pads, OpenCV pads inside the convolution instead of
        # adding a padding layer (a full copy of the input) before each strided one.
        if o["padding"] == "SAME":
            padding = {"auto_pad": "SAME_UPPER"}
        else:
            padding = {"pads": [0, 0, 0, 0]}
        inputs = [self.name(x), self.initializer(onnx_w, "w")]
        if b_i >= 0:
            inputs.append(self.initializer(self.constant(b_i).astype(np.float32), "b"))
        out = self.name(op.outputs[0])
        conv_out = out if o["activation"] is None else self.fresh("conv")
        self.node("Conv", inputs, [conv_out], kernel_shape=[kh, kw],
                  strides=[o["stride_h"], o["stride_w"]],
                  dilations=[o["dilation_h"], o["dilation_w"]], group=group, **padding)
        if o["activation"] is not None:
            self.activation(conv_out, o["activation"], out)

    def pool(self, op):
        o = op.options
        x = op.inputs[0]
        in_shape = self.g.tensors[x].shape
        out_shape = self.g.tensors[op.outputs[0]].shape
        out = self.name(op.outputs[0])
        pooled = out if o["activation"] is None else self.fresh("pool")
        onnx_op = "AveragePool" if op.kind == "AVERAGE_POOL_2D" else "MaxPool"
        if (o["filter_h"], o["filter_w"]) == (in_shape[1], in_shape[2]) and out_shape[1:3] == (1, 1):
            self.node("Global" + onnx_op, [self.name(x)], [pooled])
        else:
            if o["padding"] == "SAME":
                ph = same_pads(in_shape[1], o["filter_h"], o["stride_h"])
                pw = same_pads(in_shape[2], o["filter_w"], o["stride_w"])
            else:
                ph = pw = (0, 0)
            attrs = {}
            if onnx_op == "AveragePool":
                attrs["count_include_pad"] = 0
            self.node(onnx_op, [self.name(x)], [pooled], kernel_shape=[o["filter_h"], o["filter_w"]],
                      strides=[o["stride_h"], o["stride_w"]], pads=[ph[0], pw[0], ph[1], pw[1]], **attrs)
        if o["activation"] is not None:
            self.activation(pooled, o["activation"], out)

    def binary(self, op, onnx_op):
        ins = []
        for i in op.inputs:
            if i in self.constants:
                c = self.constant(i).astype(np.float32)
                if c.ndim == 4:
                    c = c.transpose(0, 3, 1, 2)
                ins.append(self.initializer(c, "k"))
            else:
                ins.append(self.name(i))
        out = self.name(op.outputs[0])
        fused = op.options.get("activation")
        mid = out if fused is None else self.fresh(onnx_op.lower())
        self.node(onnx_op, ins, [mid])
        if fused is not None:
            self.activation(mid, fused, out)

    def mean(self, op):
        x = op.inputs[0]
        rank = len(self.g.tensors[x].shape)
        if rank != 4 or not op.options.get("keep_dims"):
            # A dropped axis would leave a tensor that is no longer an NCHW picture.
            raise ModelError("only a mean over a 4-D tensor that keeps its axes is supported")
        nhwc_to_nchw = {0: 0, 1: 2, 2: 3, 3: 1}
        axes = sorted({nhwc_to_nchw[int(a) % rank] for a in np.asarray(self.constant(op.inputs[1])).reshape(-1)})
        self.node("ReduceMean", [self.name(x)], [self.name(op.outputs[0])], axes=axes, keepdims=1)

    def resize(self, op):
        o = op.options
        out_shape = self.g.tensors[op.outputs[0]].shape
        size = self.constant(op.inputs[1])
        if tuple(int(v) for v in size) != tuple(out_shape[1:3]):
            raise ModelError("resize size differs from its output tensor")
        if o["align_corners"]:
            mode = "align_corners"
        elif o["half_pixel_centers"]:
            mode = "half_pixel"
        else:
            mode = "asymmetric"
        n, h, w, c = out_shape
        _, in_h, in_w, _ = self.g.tensors[op.inputs[0]].shape
        roi = self.initializer(np.array([], dtype=np.float32), "roi")
        inputs = [self.name(op.inputs[0]), roi]
        if h % in_h == 0 and w % in_w == 0:
            # A whole-number factor: the network then runs on pictures of other sizes too (rows
            # and columns in multiples of its coarsest grid), not only on the one it was made for.
            inputs.append(self.initializer(np.array([1, 1, h // in_h, w // in_w], dtype=np.float32), "scales"))
        else:
            inputs.append(self.initializer(np.array([], dtype=np.float32), "scales"))
            inputs.append(self.initializer(np.array([n, c, h, w], dtype=np.int64), "sizes"))
        self.node("Resize", inputs, [self.name(op.outputs[0])], mode="linear", coordinate_transformation_mode=mode)

    def transpose_conv(self, op):
        o = parse_transpose_options(op.custom_options)
        x, w_i, b_i = op.inputs
        w = self.constant(w_i).astype(np.float32)  # (O, kh, kw, I)
        in_shape = self.g.tensors[x].shape
        out_shape = self.g.tensors[op.outputs[0]].shape
        _, kh, kw, _ = w.shape
        ph = transpose_pads(in_shape[1], out_shape[1], kh, o["stride_h"])
        pw = transpose_pads(in_shape[2], out_shape[2], kw, o["stride_w"])
        self.node("ConvTranspose",
                  [self.name(x), self.initializer(w.transpose(3, 0, 1, 2), "w"),  # -> (I, O, kh, kw)
                   self.initializer(self.constant(b_i).astype(np.float32).reshape(-1), "b")],
                  [self.name(op.outputs[0])], kernel_shape=[kh, kw],
                  strides=[o["stride_h"], o["stride_w"]], pads=[ph[0], pw[0], ph[1], pw[1]])

    def unary(self, op, onnx_op):
        self.node(onnx_op, [self.name(op.inputs[0])], [self.name(op.outputs[0])])

    def hard_swish(self, op):
        self.unary(op, "HardSwish")

    def build(self):
        for op in self.g.operators:
            k = op.kind
            if k == "DEQUANTIZE":
                src = op.inputs[0]
                if src not in self.constants:
                    raise ModelError("only constant weights can be dequantized")
                self.constants[op.outputs[0]] = self.constants[src].astype(np.float32)
            elif k in ("CONV_2D", "DEPTHWISE_CONV_2D"):
                self.conv(op, k == "DEPTHWISE_CONV_2D")
            elif k in ("AVERAGE_POOL_2D", "MAX_POOL_2D"):
                self.pool(op)
            elif k == "RELU":
                self.unary(op, "Relu")
            elif k == "LOGISTIC":
                self.unary(op, "Sigmoid")
            elif k == "HARD_SWISH":
                self.hard_swish(op)
            elif k == "ADD":
                self.binary(op, "Add")
            elif k == "MUL":
                self.binary(op, "Mul")
            elif k == "MEAN":
                self.mean(op)
            elif k == "RESIZE_BILINEAR":
                self.resize(op)
            elif k == "Convolution2DTransposeBias":
                self.transpose_conv(op)
            else:
                raise ModelError(f"no ONNX mapping for operator {k}")

        def value_info(index, name):
            n, h, w, c = self.g.tensors[index].shape
            return helper.make_tensor_value_info(name, TensorProto.FLOAT, [n, c, h, w])

        graph = helper.make_graph(self.nodes, "person_segmentation",
                                  [value_info(self.g.inputs[0], INPUT_NAME)],
                                  [value_info(self.g.outputs[0], OUTPUT_NAME)],
                                  initializer=self.initializers)
        model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                                  producer_name="zorvella tflite_to_onnx")
        model.ir_version = 8
        onnx.checker.check_model(model)
        return model


def convert(graph: Graph) -> onnx.ModelProto:
    if len(graph.inputs) != 1 or len(graph.outputs) != 1:
        raise ModelError("the model must have one input and one output")
    for i in graph.inputs + graph.outputs:
        if len(graph.tensors[i].shape) != 4:
            raise ModelError("the model's input and output must be NHWC pictures")
    return _Builder(graph).build()


def check_input(height, width):
    """A fixed picture-like input: a head and shoulders with soft edges and a face on a patterned
    background, plus a little noise. The model amplifies single-precision rounding near the
    person's outline by an amount that depends on the picture (up to several 1e-4 on some noisy
    inputs); on this one a single-precision evaluation stays within 4e-5 of the double-precision
    one, so a difference above 1e-4 means a conversion fault (those give 0.1 and more)."""
    rng = np.random.default_rng(1)
    # The figure is drawn on a 256-unit square fitted to the height and centred across the width,
    # so that a wide input frames it as a square one does.
    yy, xx = np.mgrid[0:height, 0:width].astype(np.float64)
    unit = 256.0 / min(height, width)
    yy = (yy - (height - min(height, width)) / 2) * unit
    xx = (xx - (width - min(height, width)) / 2) * unit

    def inside(cx, cy, rx, ry):  # soft ellipse: 1 inside, 0 outside
        d = np.sqrt(((xx - cx) / rx) ** 2 + ((yy - cy) / ry) ** 2)
        return 1 / (1 + np.exp(np.clip((d - 1) * 10, -50, 50)))

    img = np.stack([0.55 + 0.1 * np.sin(xx / 9), 0.5 + 0.1 * np.cos(yy / 13), 0.45 + 0 * xx], axis=-1)
    parts = ((inside(128, 306, 95, 90), (0.2, 0.3, 0.6)),     # shoulders
             (inside(128, 90, 34, 44), (0.85, 0.65, 0.55)),   # head
             (inside(115, 84, 5, 4), (0.1, 0.1, 0.1)),        # eyes
             (inside(141, 84, 5, 4), (0.1, 0.1, 0.1)),
             (inside(128, 111, 12, 4), (0.6, 0.3, 0.3)))      # mouth
    for mask, colour in parts:
        img = img * (1 - mask[..., None]) + np.array(colour) * mask[..., None]
    img += rng.normal(0, 0.01, img.shape)
    return np.clip(img, 0, 1).astype(np.float32)


def write_atomically(path, data: bytes):
    folder = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".tmp-")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.chmod(tmp, 0o644)
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("model")
    p.add_argument("output")
    p.add_argument("--check", help="also write a fixed input and its reference output here")
    a = p.parse_args(argv)
    with open(a.model, "rb") as f:
        graph = read_model(f.read())
    model = convert(graph)
    if a.check:
        _, h, w, c = graph.tensors[graph.inputs[0]].shape
        if c != 3:
            raise ModelError("the check needs an RGB input")
        image = check_input(h, w)
        ref = evaluate(graph, image[None]).astype(np.float32).reshape(h, w)
        write_atomically(a.check, b"ZVCHECK1" + struct.pack("<II", h, w) +
                         image.astype("<f4").tobytes() + ref.astype("<f4").tobytes())
    write_atomically(a.output, model.SerializeToString())
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except (ModelError, OSError) as e:
        print(f"tflite_to_onnx: {e}", file=sys.stderr)
        sys.exit(1)
